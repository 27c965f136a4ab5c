#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/cancel.h"
#include "core/app/launcher.h"
#include "core/metrics/native_counters.h"
#include "core/metrics/native_sampler.h"

namespace velmora::metrics {

// The highest utilisation of `nvidia-smi --query-gpu=utilization.gpu
// --format=csv,noheader,nounits` (one line per GPU); absent without a number.
std::optional<double> parse_nvidia_smi_utilisation(std::string_view text);

// Machine-wide GPU load from the per-process instances of the
// "\GPU Engine(*)\Utilization Percentage" counter, named
// "pid_<n>_luid_<hi>_<lo>_phys_<p>_eng_<e>_engtype_<type>": the processes of
// each engine are summed, and the busiest engine is the load (0..100).
// Absent when no instance names an engine.
std::optional<double> gpu_engine_load(const std::vector<std::pair<std::string, double>>& instances);

inline constexpr double NVIDIA_SMI_TIMEOUT_S = 6.0;

// Asks nvidia-smi through the launcher. A missing program, or three failed runs
// in a row (a driver that does not answer, output without a number), make it
// stop asking for the life of the object.
class NvidiaSmiGpuLoad : public GpuLoadSource {
public:
    // The launcher must outlive this object.
    explicit NvidiaSmiGpuLoad(Launcher& launcher, std::string program = "nvidia-smi");
    std::optional<double> gpu_percent() override { return read(CancelToken()); }
    // One run; a cancelled run is absent and does not count as a failure.
    std::optional<double> read(const CancelToken& cancel);
    bool given_up() const { return failures >= MAX_FAILURES; }

private:
    static constexpr int MAX_FAILURES = 3;
    Launcher& launcher;
    std::string program;
    int failures = 0;
};

inline constexpr std::chrono::seconds POLLED_GPU_PERIOD{10};

// A slow GPU reading (a child program) taken on its own thread at most once per
// period, so the caller's cycle never waits for it: gpu_percent() starts the
// thread on its first call and answers the last reading at once (absent until
// the first one ends). Destruction cancels a reading in progress and joins.
class PolledGpuLoad : public GpuLoadSource {
public:
    using Read = std::function<std::optional<double>(const CancelToken&)>;
    explicit PolledGpuLoad(Read read, std::chrono::milliseconds period = POLLED_GPU_PERIOD);
    ~PolledGpuLoad() override;
    PolledGpuLoad(const PolledGpuLoad&) = delete;
    PolledGpuLoad& operator=(const PolledGpuLoad&) = delete;

    std::optional<double> gpu_percent() override;

private:
    Read read;
    CancelToken stop = CancelToken::make();
    std::mutex lock;
    std::optional<double> last;  // guarded by lock
    bool started = false;        // guarded by lock
    // Last member: its thread ends before the fields it writes go.
    NativeSampler sampler;
};

}  // namespace velmora::metrics
