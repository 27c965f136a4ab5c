/*
 * Pure calculations behind the CPU, RAM and network figures. They cover the CPU load between two
 * processor-time samples, the RAM line, which interface rows count and their sums, and the
 * throughput and link-speed share between two network samples. No state is kept: the caller holds
 * the previous samples and passes them in. Results that would be negative, NaN or above 100 are
 * pinned to 0..100.
 */
#include "core/metrics/load_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/app/format.h"

namespace velmora::metrics {

int cpu_percent_between(const std::optional<CpuTimes>& previous, const CpuTimes& current, int shown) {
    if (!previous) return 0;
    // Signed differences: counters that step back must not wrap into huge deltas.
    const double d_total = static_cast<double>(static_cast<std::int64_t>(current.total - previous->total));
    const double d_idle = static_cast<double>(static_cast<std::int64_t>(current.idle - previous->idle));
    // A zero or negative span keeps the value on screen instead of dropping to 0.
    if (d_total <= 0) return shown;
    // Example: d_total 1000 and d_idle 250 give 75.0, so 75; a busy share of 99.9 truncates to 99.
    // A negative d_idle pushes busy above 100, which is clamped below.
    const double busy = (1.0 - d_idle / d_total) * 100.0;
    const double truncated = std::trunc(busy);
    // Negatives and NaN give 0.
    if (!(truncated > 0)) return 0;
    if (truncated > 100) return 100;
    return static_cast<int>(truncated);
}

std::string format_ram_text(const MemoryStatus& status) {
    constexpr double GIB = 1073741824.0;
    // Available memory above the total shows 0 used rather than wrapping around.
    const std::uint64_t used_bytes = status.total_phys >= status.avail_phys ? status.total_phys - status.avail_phys : 0;
    char buffer[96];
    // The percent is the status's own memory_load, not recomputed from the two sizes; 17179869184
    // bytes show as 16.0.
    std::snprintf(buffer, sizeof buffer, "RAM : %u%%  (%.1f / %.1f Go)", static_cast<unsigned>(status.memory_load),
                  static_cast<double>(used_bytes) / GIB, static_cast<double>(status.total_phys) / GIB);
    return buffer;
}

namespace {

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

bool counts_as_interface(const InterfaceRow& row) {
    if (!row.oper_up) return false;
    if (std::max(row.receive_link_speed, row.transmit_link_speed) == 0) return false;
    const std::string alias = ascii_lower(row.alias);
    // These are matched as substrings of the lowercased alias, so any capitalisation of these
    // layer names excludes the row.
    for (const char* layer : {"wfp", "qos packet scheduler", "native mac layer"}) {
        if (alias.find(layer) != std::string::npos) return false;
    }
    return true;
}

NetworkTotals network_totals_from_rows(const std::vector<InterfaceRow>& rows) {
    NetworkTotals totals;
    for (const InterfaceRow& row : rows) {
        if (!counts_as_interface(row)) continue;
        totals.bytes += row.in_octets + row.out_octets;
        // A row's link speed is the higher of its two directions.
        totals.link_speed += std::max(row.receive_link_speed, row.transmit_link_speed);
        ++totals.interfaces;
    }
    return totals;
}

std::string format_network_speed(double bytes_per_second) {
    // std::max keeps 0 for a NaN rate as well.
    const double bits = std::max(0.0, bytes_per_second * 8.0);
    char buffer[64];
    // Example: 1500000 bytes/s is 12000000 bits, so "12.0 Mbits/s"; 118750 bytes/s is 950000 bits,
    // so "950 Kbits/s" after round_half_even.
    if (bits >= 1000000.0) {
        std::snprintf(buffer, sizeof buffer, "%.1f Mbits/s", bits / 1000000.0);
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld Kbits/s", round_half_even(bits / 1000.0));
    }
    return buffer;
}

NetworkRate network_rate_between(const NetworkSample& previous, const NetworkTotals& current, double now) {
    // The span never falls below MIN_NETWORK_INTERVAL_S, so a clock that steps back or two close
    // samples cannot divide by zero or a negative.
    const double dt = std::max(MIN_NETWORK_INTERVAL_S, now - previous.time);
    const double d_bytes =
        current.bytes > previous.bytes ? static_cast<double>(current.bytes - previous.bytes) : 0.0;
    NetworkRate rate;
    rate.bps = d_bytes / dt;
    // Uses the previous link speed when none counts now, then 1 as a last resort. Example: 125000
    // bytes/s on a 100000000 bit/s link is 1000000 bits, so 1%.
    double denominator = static_cast<double>(current.link_speed ? current.link_speed : previous.link_speed);
    if (denominator <= 0) denominator = 1.0;
    rate.level = clamp_percent(rate.bps * 8.0 / denominator * 100.0);
    return rate;
}

double clamp_percent(double value) {
    if (!(value > 0)) return 0.0;  // NaN included
    return std::min(value, 100.0);
}

}  // namespace velmora::metrics
