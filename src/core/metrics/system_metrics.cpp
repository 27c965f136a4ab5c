/*
 * Keeps the machine's load figures in one lock-guarded snapshot. The UI tick reads processor times
 * and memory status. A background sampler, started by the first tick, reads interface totals, a
 * disk-time rate counter and an optional GPU source each period. Native reads happen before the
 * lock is taken, and only the resulting values are written under it. The shared metric map mirrors
 * the network, disk and GPU levels, so other code can read or adjust them under the same lock.
 */
#include "core/metrics/system_metrics.h"

namespace velmora::metrics {

MetricMap initial_metric_values() {
    // All five keys start at zero, so map readers find every key before any sample arrives.
    return {{"cpu", 0.0}, {"ram", 0.0}, {"gpu", 0.0}, {"disk", 0.0}, {"network", 0.0}};
}

SystemMetrics::SystemMetrics(std::unique_ptr<NativeCounters> native, std::unique_ptr<GpuLoadSource> gpu,
                             std::chrono::milliseconds sampler_period)
    : counters(std::move(native)),
      gpu_source(std::move(gpu)),
      sampler([this] { _sample_native_dashboard_metrics(); }, sampler_period) {}

SystemMetrics::~SystemMetrics() { sampler.stop(); }

// --- UI tick -----------------------------------------------------------------

std::optional<int> SystemMetrics::get_cpu_percent() {
    const std::optional<SystemTimes> times = counters->system_times();
    if (!times) return std::nullopt;
    const CpuTimes current = cpu_times_of(*times);
    std::lock_guard<std::mutex> hold(lock);
    // The previous times and the stored percent go to cpu_percent_between. The current times then
    // replace the baseline under the same lock, so two callers never measure against the same
    // baseline.
    const int value = cpu_percent_between(last_cpu_times_value, current, fields.cpu_percent);
    last_cpu_times_value = current;
    return value;
}

void SystemMetrics::update_memory_meter() {
    const std::optional<MemoryStatus> status = counters->memory_status();
    if (!status) return;
    std::string text = format_ram_text(*status);
    std::lock_guard<std::mutex> hold(lock);
    // memory_load is already a percentage and is only narrowed to int.
    fields.ram_percent = static_cast<int>(status->memory_load);
    fields.ram_text = std::move(text);
}

void SystemMetrics::update_native_dashboard_metrics() {
    // The flag keeps start's result, so a failed start is tried again on the next tick.
    if (sampler_started) return;
    sampler_started = sampler.start();
}

void SystemMetrics::tick() {
    // An absent reading leaves cpu_percent at its last value.
    if (const std::optional<int> cpu = get_cpu_percent()) set_cpu_percent(*cpu);
    update_memory_meter();
    update_native_dashboard_metrics();
}

void SystemMetrics::stop_native_sampler() {
    // Setting the flag first makes every later update_native_dashboard_metrics call return early.
    sampler_started = true;  // a destroyed window never restarts it
    sampler.stop();
}

bool SystemMetrics::native_sampler_running() const { return sampler.running(); }

// --- sampler thread ------------------------------------------------------------

std::optional<NetworkTotals> SystemMetrics::read_network_totals_native() {
    const std::optional<std::vector<InterfaceRow>> rows = counters->interface_table();
    if (!rows) return std::nullopt;
    return network_totals_from_rows(*rows);
}

bool SystemMetrics::init_pdh_dashboard_counters() {
    if (pdh_ready_value) return true;
    const double now = counters->monotonic_seconds();
    // An open attempt is made at most once per PDH_RETRY_S of monotonic time; the first always
    // runs because pdh_last_attempt starts empty.
    if (pdh_last_attempt && now - *pdh_last_attempt < PDH_RETRY_S) return false;
    pdh_last_attempt = now;
    std::unique_ptr<DiskTimeQuery> query = counters->open_disk_time_query();
    if (!query) return false;
    // A rate counter needs a first raw sample before it has a value.
    query->collect();
    // The query is kept only after it opened and took its first sample, and the ready flag is set
    // after it.
    pdh_query = std::move(query);
    pdh_ready_value = true;
    return true;
}

std::optional<double> SystemMetrics::read_pdh_double(std::string_view key) {
    if (!init_pdh_dashboard_counters()) return std::nullopt;
    // Only the disk key has a counter; any other key reads as absent.
    if (key != "disk") return std::nullopt;
    return pdh_query->disk_time_percent();
}

void SystemMetrics::update_pdh_dashboard_metrics() {
    if (!init_pdh_dashboard_counters()) return;
    // A failed collect leaves disk_level and the map unchanged.
    if (!pdh_query->collect()) return;
    const std::optional<double> value = read_pdh_double("disk");
    if (!value) return;
    const double level = clamp_percent(*value);
    std::lock_guard<std::mutex> hold(lock);
    fields.disk_level = level;
    fields.process_metric_values["disk"] = level;
}

void SystemMetrics::update_gpu_metric() {
    if (!gpu_source) return;
    const std::optional<double> value = gpu_source->gpu_percent();
    if (!value) return;
    const double level = clamp_percent(*value);
    std::lock_guard<std::mutex> hold(lock);
    fields.process_metric_values["gpu"] = level;
}

void SystemMetrics::_sample_native_dashboard_metrics() {
    const std::optional<NetworkTotals> totals = read_network_totals_native();
    const double now = counters->wall_seconds();
    {
        std::lock_guard<std::mutex> hold(lock);
        if (totals) {
            // Online means at least one interface was reported.
            fields.network_online = totals->interfaces > 0;
            if (network_sample_value) {
                // The rate needs the previous sample's time and byte total. The first sample with
                // interfaces only shows the initial detail text.
                const NetworkRate rate = network_rate_between(*network_sample_value, *totals, now);
                fields.network_bps = rate.bps;
                fields.network_level = rate.level;
                fields.network_detail = format_network_speed(rate.bps);
                fields.process_metric_values["network"] = rate.level;
            } else if (totals->interfaces > 0) {
                fields.network_detail = NETWORK_DETAIL_INITIAL;
            }
            // Every successful read becomes the next baseline, even one with zero interfaces.
            network_sample_value = NetworkSample{now, totals->bytes, totals->link_speed};
        } else {
            // On a failed read the map keeps the last network level, so the key stays present.
            fields.process_metric_values["network"] = fields.network_level;
        }
    }
    // Called outside the lock because it makes native calls and takes the lock itself.
    update_pdh_dashboard_metrics();
    {
        std::lock_guard<std::mutex> hold(lock);
        // Rewritten each cycle, so the map's disk entry tracks disk_level even after a failed read
        // or a replaced map.
        fields.process_metric_values["disk"] = fields.disk_level;
    }
    update_gpu_metric();
}

// --- fields --------------------------------------------------------------------

int SystemMetrics::cpu_percent() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.cpu_percent;
}
void SystemMetrics::set_cpu_percent(int value) {
    std::lock_guard<std::mutex> hold(lock);
    fields.cpu_percent = value;
}
std::optional<CpuTimes> SystemMetrics::last_cpu_times() const {
    std::lock_guard<std::mutex> hold(lock);
    return last_cpu_times_value;
}
int SystemMetrics::ram_percent() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.ram_percent;
}
std::string SystemMetrics::ram_text() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.ram_text;
}
bool SystemMetrics::network_online() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.network_online;
}
void SystemMetrics::set_network_online(bool value) {
    std::lock_guard<std::mutex> hold(lock);
    fields.network_online = value;
}
double SystemMetrics::network_bps() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.network_bps;
}
void SystemMetrics::set_network_bps(double value) {
    std::lock_guard<std::mutex> hold(lock);
    fields.network_bps = value;
}
double SystemMetrics::network_level() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.network_level;
}
void SystemMetrics::set_network_level(double value) {
    std::lock_guard<std::mutex> hold(lock);
    fields.network_level = value;
}
std::string SystemMetrics::network_detail() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.network_detail;
}
void SystemMetrics::set_network_detail(std::string value) {
    std::lock_guard<std::mutex> hold(lock);
    fields.network_detail = std::move(value);
}
std::optional<NetworkSample> SystemMetrics::network_sample() const {
    std::lock_guard<std::mutex> hold(lock);
    return network_sample_value;
}
double SystemMetrics::disk_level() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.disk_level;
}
// Read without the lock because it is atomic; only the sampler thread sets it.
bool SystemMetrics::pdh_ready() const { return pdh_ready_value; }

MetricMap SystemMetrics::process_metric_values() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields.process_metric_values;
}
double SystemMetrics::metric_value(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock);
    const auto found = fields.process_metric_values.find(key);
    return found == fields.process_metric_values.end() ? 0.0 : found->second;
}
void SystemMetrics::replace_process_metric_values(MetricMap values) {
    std::lock_guard<std::mutex> hold(lock);
    fields.process_metric_values = std::move(values);
}
void SystemMetrics::update_process_metric_values(const std::function<void(MetricMap&)>& change) {
    std::lock_guard<std::mutex> hold(lock);
    // The callback runs while the lock is held. Calling another method of this object from it
    // would block on the same non-recursive mutex.
    change(fields.process_metric_values);
}
MetricsSnapshot SystemMetrics::snapshot() const {
    std::lock_guard<std::mutex> hold(lock);
    return fields;
}

}  // namespace velmora::metrics
