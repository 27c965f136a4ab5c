#pragma once

// Per-process measurements: the sampler, the GPU-per-process reader and two
// helpers of the processes page. A measurement that was not taken stays absent.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/app/launcher.h"
#include "core/processes/process_table.h"

namespace velmora::processes {

// GPU utilisation per process identifier, 0..100.
using GpuMap = std::map<long long, double>;

// Shown for a status that could not be read.
inline constexpr const char* NO_STATE = "\u2014";

struct SampleRow {
    long long pid = 0;
    std::string name;  // the pid as text when unreadable
    std::string path;  // empty when unreadable
    std::optional<double> cpu;  // percent of the whole machine since the previous sample, <= 100
    std::optional<std::uint64_t> ram_bytes;
    std::optional<double> gpu;
    std::optional<double> io_bps;  // bytes read + written per second since the previous sample
    std::optional<int> connections;
    int threads = 0;
    std::string state = NO_STATE;
};

// max(0, (current - previous) / seconds / scale); absent when a counter is
// absent or seconds <= 0.
std::optional<double> sample_delta(std::optional<double> current, std::optional<double> previous, double seconds,
                                   double scale = 1.0);

// True when the row's field of that resource (cpu, ram, gpu, disk, network) is
// present and above 0; every row matches any other resource.
bool matches_resource(const SampleRow& row, std::string_view resource);

// Polyline of the last 60 values between x = 54 and width - 18; absent values
// keep their slot but give no point.
std::vector<std::pair<double, double>> history_points(const std::vector<std::optional<double>>& values,
                                                      double width, double top, double bottom);

// Connections per process: every socket with an owner that is not listening.
std::map<long long, int> count_connections(const std::vector<InetSocket>& sockets);

class ProcessSampler {
public:
    using Pause = std::function<void()>;
    using Clock = std::function<double()>;

    // The table must outlive the sampler. `pause` runs before each process
    // (1 ms sleep by default); `clock` gives monotonic seconds.
    explicit ProcessSampler(ProcessTable& table, Pause pause = {}, Clock clock = {});

    // One row per process. With a GPU map a process missing from it gets 0.0;
    // without one every gpu is absent. When the table cannot be listed, the
    // error, and the previous sample stays the base of the next rates.
    // Not to be called twice at once.
    Result<std::vector<SampleRow>> sample(const std::optional<GpuMap>& gpu = std::nullopt);

private:
    struct Identity {
        long long pid;
        std::optional<double> create_time;
        bool operator<(const Identity& other) const {
            return std::tie(pid, create_time) < std::tie(other.pid, other.create_time);
        }
    };
    struct Record {
        double time;
        std::optional<double> cpu_seconds;
        std::optional<double> bytes;
    };

    ProcessTable& table;
    Pause pause;
    Clock clock;
    std::map<Identity, Record> previous;
};

inline constexpr double GPU_BY_PID_TIMEOUT_S = 6.0;

// The PowerShell command line that lists the GPU engine counters as JSON.
std::vector<std::string> gpu_by_pid_command();

// Per-process totals of the engine items (Name, UtilizationPercentage); absent
// for invalid JSON, an empty array or an item without a usable name.
std::optional<GpuMap> parse_gpu_engines(std::string_view json_text);

// Runs the command through the hidden launcher (6 s); absent on any failure.
std::optional<GpuMap> gpu_by_pid(Launcher& run);

}  // namespace velmora::processes
