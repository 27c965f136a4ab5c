#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/metrics/load_math.h"
#include "core/metrics/native_counters.h"
#include "core/metrics/native_sampler.h"

namespace velmora::metrics {

// Shared metric map: percentages under cpu, ram, gpu, disk, network, and the
// process count under processes.
using MetricMap = std::map<std::string, double>;
MetricMap initial_metric_values();

// Every field at one moment, read under the lock.
struct MetricsSnapshot {
    int cpu_percent = 0;
    int ram_percent = 0;
    std::string ram_text = RAM_TEXT_INITIAL;
    bool network_online = false;
    double network_bps = 0.0;
    double network_level = 0.0;
    std::string network_detail = NETWORK_DETAIL_INITIAL;
    double disk_level = 0.0;
    MetricMap process_metric_values = initial_metric_values();
};

// The machine-wide load figures: processor and memory sampled by the UI tick,
// network, disk and GPU by the native sampler thread once a second. One mutex
// guards every field below and the shared map; native calls are made outside it.
class SystemMetrics {
public:
    explicit SystemMetrics(std::unique_ptr<NativeCounters> counters, std::unique_ptr<GpuLoadSource> gpu = nullptr,
                           std::chrono::milliseconds sampler_period = std::chrono::seconds(1));
    // Stops and joins the sampler before anything it uses goes away.
    ~SystemMetrics();
    SystemMetrics(const SystemMetrics&) = delete;
    SystemMetrics& operator=(const SystemMetrics&) = delete;

    // --- UI tick, in this order ---------------------------------------------
    // Processor load, absent when the native read fails. Does not store it.
    std::optional<int> get_cpu_percent();
    // ram_percent and ram_text; a failed read changes nothing.
    void update_memory_meter();
    // Starts the native sampler on the first call; later calls do nothing.
    void update_native_dashboard_metrics();
    // The three above, storing a present processor load in cpu_percent.
    void tick();

    // The main window itself is being destroyed: ends the sampler loop without
    // waiting out its pause, and joins it. It never starts again.
    void stop_native_sampler();
    bool native_sampler_running() const;

    // --- sampler thread (public so that tests drive a cycle directly) -------
    std::optional<NetworkTotals> read_network_totals_native();
    bool init_pdh_dashboard_counters();
    std::optional<double> read_pdh_double(std::string_view key);
    void update_pdh_dashboard_metrics();
    void update_gpu_metric();
    // One sampler cycle: network, disk, GPU.
    void _sample_native_dashboard_metrics();

    // --- fields ------------------------------------------------------------
    int cpu_percent() const;
    void set_cpu_percent(int value);
    std::optional<CpuTimes> last_cpu_times() const;
    int ram_percent() const;
    std::string ram_text() const;
    bool network_online() const;
    void set_network_online(bool value);
    double network_bps() const;
    void set_network_bps(double value);
    double network_level() const;
    void set_network_level(double value);
    std::string network_detail() const;
    void set_network_detail(std::string value);
    std::optional<NetworkSample> network_sample() const;
    double disk_level() const;
    bool pdh_ready() const;  // sampler thread

    MetricMap process_metric_values() const;
    // 0 when the key is missing.
    double metric_value(const std::string& key) const;
    void replace_process_metric_values(MetricMap values);
    // Read-modify-write of the map under the lock (the sampler's entry writes wait).
    void update_process_metric_values(const std::function<void(MetricMap&)>& change);
    MetricsSnapshot snapshot() const;

private:
    std::unique_ptr<NativeCounters> counters;
    std::unique_ptr<GpuLoadSource> gpu_source;

    mutable std::mutex lock;
    MetricsSnapshot fields;  // guarded by lock
    std::optional<CpuTimes> last_cpu_times_value;  // guarded by lock
    std::optional<NetworkSample> network_sample_value;  // guarded by lock

    // Used by the sampler thread only.
    std::atomic<bool> pdh_ready_value{false};
    std::unique_ptr<DiskTimeQuery> pdh_query;
    std::optional<double> pdh_last_attempt;  // monotonic seconds; none: never tried

    bool sampler_started = false;  // UI thread
    // Last member: destroyed first, so the thread ends before the fields it writes.
    NativeSampler sampler;
};

}  // namespace velmora::metrics
