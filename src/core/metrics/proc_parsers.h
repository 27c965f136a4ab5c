#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/metrics/native_counters.h"

// Parsers of the Linux /proc and /sys texts the native counters read. They take
// the text only, so that captured files test them.
namespace velmora::metrics {

// The aggregate "cpu" line of /proc/stat, in clock ticks (USER_HZ).
struct ProcCpuJiffies {
    std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
};
std::optional<ProcCpuJiffies> parse_proc_stat_cpu(std::string_view text);
// Processor times in 100 ns units, with the Windows meaning: idle includes
// iowait and kernel includes idle. Guest time is already inside user and nice.
// Absent for a non-positive tick rate.
std::optional<SystemTimes> system_times_from_jiffies(const ProcCpuJiffies& j, long ticks_per_second);

// MemTotal and MemAvailable (or, on kernels without it, MemFree + Buffers +
// Cached); the load is the used share rounded to a whole percent.
std::optional<MemoryStatus> parse_proc_meminfo(std::string_view text);

// One interface line of /proc/net/dev.
struct NetDevCounters {
    std::string name;
    std::uint64_t rx_bytes = 0;
    std::uint64_t tx_bytes = 0;
};
std::vector<NetDevCounters> parse_proc_net_dev(std::string_view text);

// /sys/class/net/<if>/operstate: only "up" counts as up.
bool parse_operstate_up(std::string_view text);
// /sys/class/net/<if>/speed in Mbit/s, as bits per second; unknown (-1), empty
// or unreadable gives 0.
std::uint64_t parse_link_speed_bits(std::string_view text);

// Device name and io_ticks (milliseconds spent doing I/O) of /proc/diskstats.
struct DiskStat {
    std::string name;
    std::uint64_t io_ticks_ms = 0;
};
std::vector<DiskStat> parse_proc_diskstats(std::string_view text);
// RAM disks, loop devices and compressed swap are no physical disks.
bool is_virtual_block_device(std::string_view name);
// io_ticks of the rows that are whole physical disks: named in `whole_disks`
// (the entries of /sys/block backed by a device) and not virtual.
std::map<std::string, std::uint64_t> whole_disk_io_ticks(const std::vector<DiskStat>& rows,
                                                         const std::set<std::string>& whole_disks);
// Busy share in percent between two readings, summed over the disks present in
// both (several busy disks exceed 100); absent when no time elapsed. A counter
// that stepped back counts as idle.
std::optional<double> disk_busy_percent(const std::map<std::string, std::uint64_t>& previous,
                                        const std::map<std::string, std::uint64_t>& current, double elapsed_ms);

// /sys/class/drm/card*/device/gpu_busy_percent: a whole percent.
std::optional<double> parse_gpu_busy_percent(std::string_view text);

}  // namespace velmora::metrics
