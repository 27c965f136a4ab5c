/*
 * Turns raw process counters from a ProcessTable into per-process rows with CPU, disk and network
 * figures, and reads per-process GPU use from Windows performance counters. ProcessSampler keeps
 * the counters of its previous call, keyed by pid and creation time. Each sample() divides the
 * change since then by the elapsed clock time, so the first sample of a process has no CPU or disk
 * rate. gpu_by_pid runs a PowerShell query and sums engine utilisation per pid; the caller passes
 * that map into sample(). history_points and matches_resource serve the page's chart and its
 * resource filter.
 */
#include "core/processes/process_metrics.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <nlohmann/json.hpp>

namespace velmora::processes {

std::optional<double> sample_delta(std::optional<double> current, std::optional<double> previous, double seconds,
                                   double scale) {
    // The negated test also turns down a NaN interval. With 12.0 then 12.5 CPU seconds over 1 s on
    // 8 processors (scale 0.08), the result is 0.5 / 1 / 0.08 = 6.25 percent. A counter that went
    // backwards gives 0, not a negative rate.
    if (!current || !previous || !(seconds > 0.0)) return std::nullopt;
    return std::max(0.0, (*current - *previous) / seconds / scale);
}

namespace {
bool positive(const std::optional<double>& value) { return value && *value > 0.0; }
}  // namespace

bool matches_resource(const SampleRow& row, std::string_view resource) {
    if (resource == "cpu") return positive(row.cpu);
    if (resource == "ram") return row.ram_bytes && *row.ram_bytes > 0;
    if (resource == "gpu") return positive(row.gpu);
    if (resource == "disk") return positive(row.io_bps);
    if (resource == "network") return row.connections && *row.connections > 0;
    // An unknown resource name filters nothing out.
    return true;
}

std::vector<std::pair<double, double>> history_points(const std::vector<std::optional<double>>& values,
                                                      double width, double top, double bottom) {
    constexpr std::size_t WINDOW = 60;
    // Only the last 60 values are drawn. With fewer, the points start at x = 54 and stop short of
    // the right edge.
    const std::size_t first = values.size() > WINDOW ? values.size() - WINDOW : 0;
    // 59 gaps span width - 72, so slot 59 lands at width - 18; at width 300 the step is 228 / 59 ≈
    // 3.86. Widths under 73 fall back to a step of 1/59.
    const double step = std::max(1.0, width - 72.0) / 59.0;
    std::vector<std::pair<double, double>> points;
    for (std::size_t i = first; i < values.size(); ++i) {
        if (!values[i]) continue;
        // Values are clamped to 0..100 and mapped linearly from bottom (0) to top (100). With top
        // 10 and bottom 110, a value of 25 gives y = 85.
        const double v = std::min(100.0, std::max(0.0, *values[i]));
        points.emplace_back(54.0 + static_cast<double>(i - first) * step, bottom - v * (bottom - top) / 100.0);
    }
    return points;
}

std::map<long long, int> count_connections(const std::vector<InetSocket>& sockets) {
    std::map<long long, int> counts;
    for (const InetSocket& socket : sockets) {
        // Sockets with an unknown owner and sockets marked listening are skipped; every other
        // socket adds one to its owner.
        if (socket.pid && !socket.listening) ++counts[*socket.pid];
    }
    return counts;
}

ProcessSampler::ProcessSampler(ProcessTable& table_, Pause pause_, Clock clock_)
    : table(table_), pause(std::move(pause_)), clock(std::move(clock_)) {
    // Empty functions are replaced with defaults. The pause spaces out per-process reads, and the
    // clock reads steady_clock as fractional seconds, so intervals do not jump with wall-clock
    // changes.
    if (!pause) pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    if (!clock) {
        clock = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    }
}

Result<std::vector<SampleRow>> ProcessSampler::sample(const std::optional<GpuMap>& gpu) {
    // One timestamp is stored for every process of this sample, and the next sample measures its
    // intervals from it.
    const double now = clock();

    std::optional<std::map<long long, int>> connections;
    // Socket listing is optional: when it fails, connections stay absent on every row instead of
    // failing the sample.
    if (auto sockets = table.inet_sockets()) connections = count_connections(*sockets);

    const std::optional<int> logical = table.logical_processors();
    // CPU seconds add up over all processors, so the rate is divided by processors / 100 to give a
    // share of the whole machine. An unknown or zero count falls back to 1.
    const int processors = logical && *logical > 0 ? *logical : 1;
    const double scale = processors / 100.0;

    auto entries = table.enumerate();
    // Returning here leaves previous untouched, so the next successful sample still has a base.
    if (!entries) return entries.error();
    std::vector<SampleRow> rows;
    std::map<Identity, Record> current;
    rows.reserve(entries->size());
    for (const ProcessEntry& entry : *entries) {
        pause();
        if (entry.pid == 0) continue;
        const Result<ProcessInfo> got = table.info(entry);
        // A process whose info cannot be read gets no row and no record, so it also has no rate
        // base at its next sample.
        if (!got) continue;
        const ProcessInfo& info = *got;

        // Pairing the pid with its creation time keeps a reused pid from inheriting the counters
        // of a process that has ended.
        const Identity identity{entry.pid, info.create_time};
        std::optional<double> cpu_seconds;
        if (info.user_seconds && info.system_seconds) cpu_seconds = *info.user_seconds + *info.system_seconds;
        std::optional<double> bytes;
        if (const auto io = table.io_counters(entry)) {
            bytes = static_cast<double>(io->read_bytes) + static_cast<double>(io->write_bytes);
        }

        double seconds = 0.0;
        std::optional<double> previous_cpu, previous_bytes;
        // Without a match, seconds stays 0 and sample_delta returns no rate.
        if (const auto it = previous.find(identity); it != previous.end()) {
            seconds = now - it->second.time;
            previous_cpu = it->second.cpu_seconds;
            previous_bytes = it->second.bytes;
        }
        current[identity] = Record{now, cpu_seconds, bytes};

        SampleRow row;
        row.pid = entry.pid;
        row.name = info.name && !info.name->empty() ? *info.name : std::to_string(entry.pid);
        row.path = info.exe.value_or(std::string());
        row.cpu = sample_delta(cpu_seconds, previous_cpu, seconds, scale);
        if (row.cpu) row.cpu = std::min(100.0, *row.cpu);
        row.io_bps = sample_delta(bytes, previous_bytes, seconds);
        row.ram_bytes = info.rss_bytes;
        if (gpu) {
            const auto it = gpu->find(entry.pid);
            row.gpu = it != gpu->end() ? it->second : 0.0;
        }
        if (connections) {
            const auto it = connections->find(entry.pid);
            row.connections = it != connections->end() ? it->second : 0;
        }
        row.threads = info.threads.value_or(0);
        if (info.status && !info.status->empty()) row.state = *info.status;
        rows.push_back(std::move(row));
    }
    // Replacing instead of merging drops the records of processes that were not seen this time.
    previous = std::move(current);
    return rows;
}

std::vector<std::string> gpu_by_pid_command() {
    return {"powershell.exe", "-NoProfile", "-NonInteractive", "-Command",
            "$ErrorActionPreference = 'Stop'; "
            "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8; "
            "$items = @(Get-CimInstance -ClassName Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine | "
            "Select-Object Name, UtilizationPercentage); "
            "ConvertTo-Json -InputObject $items -Compress"};
}

namespace {

// The pid of an engine instance name "pid_<digits>_...", if it carries one.
std::optional<long long> pid_of_engine(std::string_view name) {
    // Each occurrence of "pid_" is tried in turn, so an early "pid_" without digits and an
    // underscore does not hide a later one. For example, "pid_1234_luid_..." gives 1234.
    for (std::size_t at = name.find("pid_"); at != std::string_view::npos; at = name.find("pid_", at + 1)) {
        std::size_t i = at + 4;
        long long pid = 0;
        std::size_t digits = 0;
        // At most 18 digits are read, which keeps pid within long long. A longer run stops on a
        // digit, fails the underscore test, and the search moves on.
        while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 18) {
            pid = pid * 10 + (name[i] - '0');
            ++i;
            ++digits;
        }
        if (digits > 0 && i < name.size() && name[i] == '_') return pid;
    }
    return std::nullopt;
}

// UtilizationPercentage: a number, a numeric text, or 0 when missing or empty.
std::optional<double> utilisation_of(const nlohmann::json& item) {
    const auto it = item.find("UtilizationPercentage");
    // Missing, null or empty utilisation reads as 0. Text that is not wholly one finite number
    // rejects the item, and with it the whole list.
    if (it == item.end() || it->is_null()) return 0.0;
    if (it->is_number()) return it->get<double>();
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        if (text.empty()) return 0.0;
        try {
            std::size_t used = 0;
            const double value = std::stod(text, &used);
            // used must cover the whole text, so "12abc" is refused even though stod reads 12.
            if (used == text.size() && std::isfinite(value)) return value;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<GpuMap> parse_gpu_engines(std::string_view json_text) {
    nlohmann::json parsed = nlohmann::json::parse(json_text.begin(), json_text.end(), nullptr, false);
    const bool blank = json_text.find_first_not_of(" \t\r\n") == std::string_view::npos;
    // Blank output becomes an empty array, so it ends as absent, the same as a parse failure.
    if (blank) parsed = nlohmann::json::array();
    if (parsed.is_discarded()) return std::nullopt;
    // A bare object is treated as a one-item list.
    if (parsed.is_object()) parsed = nlohmann::json::array({parsed});
    if (!parsed.is_array() || parsed.empty()) return std::nullopt;

    GpuMap totals;
    for (const nlohmann::json& item : parsed) {
        // One malformed item makes the whole result absent instead of giving a partial map.
        if (!item.is_object()) return std::nullopt;
        const auto name = item.find("Name");
        if (name == item.end() || !name->is_string()) return std::nullopt;
        const std::optional<double> value = utilisation_of(item);
        if (!value) return std::nullopt;
        const std::optional<long long> pid = pid_of_engine(name->get_ref<const std::string&>());
        // Engines whose name carries no pid are skipped without failing the list.
        if (!pid) continue;
        double& total = totals[*pid];
        // Engines of one pid are summed and capped at 100: 70 and 50 give 100.
        total = std::min(100.0, total + *value);
    }
    return totals;
}

std::optional<GpuMap> gpu_by_pid(Launcher& run) {
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::discard;
    options.text = true;
    options.timeout = GPU_BY_PID_TIMEOUT_S;
    std::string out;
    try {
        out = run.check_output_hidden(gpu_by_pid_command(), options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return parse_gpu_engines(out);
}

}  // namespace velmora::processes
