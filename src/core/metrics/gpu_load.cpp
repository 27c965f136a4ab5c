/*
 * Reads the machine-wide GPU load in three ways: it parses the text nvidia-smi prints, folds
 * per-process engine counter instances into a busiest-engine figure, or polls a slow reader in the
 * background. NvidiaSmiGpuLoad runs the program through the launcher with output captured and
 * hands that text to the parser. It counts consecutive failures until given_up() blocks further
 * runs. PolledGpuLoad wraps any such reader: its sampler thread stores each reading under the
 * mutex, and gpu_percent() starts that thread on its first call and returns the stored value
 * without waiting.
 */
#include "core/metrics/gpu_load.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace velmora::metrics {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines ending in CRLF parse like
// lines ending in LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A plain decimal number, the whole text.
std::optional<double> to_number(std::string_view word) {
    // The length cap keeps the copy small; the copy exists because strtod needs a NUL-terminated
    // string, which a string_view does not guarantee.
    if (word.empty() || word.size() > 32) return std::nullopt;
    const std::string copy(word);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // Rejects trailing text (end short of the copy's end), negatives, NaN (for which !(value >= 0)
    // is true) and anything above 1e6.
    if (end != copy.c_str() + copy.size() || !(value >= 0) || value > 1e6) return std::nullopt;
    return value;
}

}  // namespace

// Walks the text line by line, keeps the highest number any line holds and caps it at 100; lines
// without a number are skipped. Example: "12\n 87 %\nN/A" gives 87.
std::optional<double> parse_nvidia_smi_utilisation(std::string_view text) {
    std::optional<double> best;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        // Drops a trailing '%' and the space before it; a lone "%" is left as is and then fails to
        // parse.
        if (line.size() > 1 && line.back() == '%') line = trim(line.substr(0, line.size() - 1));
        if (const std::optional<double> value = to_number(line)) best = std::max(best.value_or(0.0), *value);
        // A last line without a newline ends the loop here.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    if (best) best = std::min(*best, 100.0);
    return best;
}

// Keys each instance by its name from "luid_" on, which drops the "pid_<n>_" prefix, so every
// process on one engine adds into one sum. Example: two processes on the same engine at 30 and 25
// give 55, and the busiest engine wins.
std::optional<double> gpu_engine_load(const std::vector<std::pair<std::string, double>>& instances) {
    std::map<std::string, double> per_engine;
    for (const auto& [name, value] : instances) {
        const std::size_t luid = name.find("luid_");
        if (luid == std::string::npos || name.find("_engtype_", luid) == std::string::npos) continue;
        per_engine[name.substr(luid)] += value > 0 ? value : 0.0;  // NaN counts as idle
    }
    // Absent only when no name matched; engines that are all idle give 0.
    if (per_engine.empty()) return std::nullopt;
    double busiest = 0.0;
    for (const auto& entry : per_engine) busiest = std::max(busiest, entry.second);
    return std::min(busiest, 100.0);
}

NvidiaSmiGpuLoad::NvidiaSmiGpuLoad(Launcher& runner, std::string program_name)
    : launcher(runner), program(std::move(program_name)) {}

std::optional<double> NvidiaSmiGpuLoad::read(const CancelToken& cancel) {
    // No process is started once the source has given up or the token is already cancelled.
    if (given_up() || cancel.cancelled()) return std::nullopt;
    LaunchOptions options;
    options.cancel = cancel;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::discard;
    options.timeout = NVIDIA_SMI_TIMEOUT_S;
    try {
        const RunResult result =
            launcher.run_hidden({program, "--query-gpu=utilization.gpu", "--format=csv,noheader,nounits"}, options);
        if (result.exit_code == 0) {
            if (const std::optional<double> value = parse_nvidia_smi_utilisation(result.out)) {
                // A good reading resets the count, so only consecutive failures lead to giving up.
                failures = 0;
                return value;
            }
        }
    } catch (const LaunchError&) {
        // Jumps straight to the limit, so given_up() is true for the rest of the object's life.
        failures = MAX_FAILURES;  // no such program here
        return std::nullopt;
    } catch (const LaunchCancelled&) {
        // Returns before the increment below, so a cancelled run does not count.
        return std::nullopt;
    } catch (const LaunchTimeout&) {
    }
    // Reached on a non-zero exit, on output with no number, or on a timeout; each adds one
    // failure.
    ++failures;
    return std::nullopt;
}

PolledGpuLoad::PolledGpuLoad(Read read_in, std::chrono::milliseconds period)
    : read(std::move(read_in)),
      sampler(
          [this] {
              // Runs on the sampler thread with the stop token, so the destructor can cut a slow
              // run short; an absent reading also replaces the stored one.
              const std::optional<double> value = read(stop);
              std::lock_guard<std::mutex> hold(lock);
              last = value;
          },
          period) {}

PolledGpuLoad::~PolledGpuLoad() {
    // Cancels first so a read in progress returns soon, then stop() joins the thread before the
    // other members are destroyed.
    stop.cancel();
    sampler.stop();
}

std::optional<double> PolledGpuLoad::gpu_percent() {
    // The flag flips under the lock, so only one caller sees start as true and launches the
    // thread; that first caller gets an absent value.
    bool start = false;
    std::optional<double> value;
    {
        std::lock_guard<std::mutex> hold(lock);
        start = !started;
        started = true;
        value = last;
    }
    if (start) sampler.start();
    return value;
}

}  // namespace velmora::metrics
