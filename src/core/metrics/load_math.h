#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/metrics/native_counters.h"

namespace velmora::metrics {

// Idle time and busy-plus-idle time of one processor sample.
struct CpuTimes {
    std::uint64_t idle = 0;
    std::uint64_t total = 0;
    bool operator==(const CpuTimes&) const = default;
};

inline CpuTimes cpu_times_of(const SystemTimes& t) { return {t.idle, t.kernel + t.user}; }

// Load between `previous` and `current`: 0 without a previous sample, `shown`
// (the value on screen) when no total time elapsed, else the busy share
// truncated and clamped to 0..100.
int cpu_percent_between(const std::optional<CpuTimes>& previous, const CpuTimes& current, int shown);

// "RAM : 43%  (6.8 / 15.9 Go)", in GiB with one decimal.
std::string format_ram_text(const MemoryStatus& status);
inline constexpr const char* RAM_TEXT_INITIAL = "RAM : -";

// Sums over the counted interfaces of the table.
struct NetworkTotals {
    std::uint64_t bytes = 0;       // in + out octets
    std::uint64_t link_speed = 0;  // bits per second
    int interfaces = 0;
    bool operator==(const NetworkTotals&) const = default;
};

// Whether a row counts: up, a non-zero link speed, and not a filter or
// scheduler layer that repeats a physical adapter's counters.
bool counts_as_interface(const InterfaceRow& row);
NetworkTotals network_totals_from_rows(const std::vector<InterfaceRow>& rows);

// "12.0 Mbits/s" from one million bits per second up, else "950 Kbits/s";
// decimal units, a negative rate shows as "0 Kbits/s".
std::string format_network_speed(double bytes_per_second);
inline constexpr const char* NETWORK_DETAIL_INITIAL = "0 Kbits/s";

// The previous network sample: wall-clock seconds, byte total, link-speed total.
struct NetworkSample {
    double time = 0.0;
    std::uint64_t bytes = 0;
    std::uint64_t link_speed = 0;
    bool operator==(const NetworkSample&) const = default;
};

// Throughput and load between two samples.
struct NetworkRate {
    double bps = 0.0;    // bytes per second
    double level = 0.0;  // percent of the link speed, 0..100
};
NetworkRate network_rate_between(const NetworkSample& previous, const NetworkTotals& current, double now);

// Shortest interval between two network samples, also used when the clock steps back.
inline constexpr double MIN_NETWORK_INTERVAL_S = 0.2;
// Delay before opening the disk counter again after a failed attempt.
inline constexpr double PDH_RETRY_S = 30.0;

double clamp_percent(double value);

}  // namespace velmora::metrics
