#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/launcher.h"
#include "core/metrics/native_counters.h"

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
    std::optional<double> gpu_percent() override;
    bool given_up() const { return failures >= MAX_FAILURES; }

private:
    static constexpr int MAX_FAILURES = 3;
    Launcher& launcher;
    std::string program;
    int failures = 0;
};

}  // namespace velmora::metrics
