#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::metrics {

// Processor times since boot, in 100-nanosecond units. As with GetSystemTimes,
// kernel time includes idle time.
struct SystemTimes {
    std::uint64_t idle = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

// Physical memory as GlobalMemoryStatusEx reports it.
struct MemoryStatus {
    std::uint32_t memory_load = 0;  // percent in use
    std::uint64_t total_phys = 0;   // bytes
    std::uint64_t avail_phys = 0;   // bytes
};

// One row of the interface table (MIB_IF_ROW2 fields that are read).
struct InterfaceRow {
    std::string alias;  // UTF-8
    bool oper_up = false;
    std::uint64_t receive_link_speed = 0;   // bits per second
    std::uint64_t transmit_link_speed = 0;  // bits per second
    std::uint64_t in_octets = 0;
    std::uint64_t out_octets = 0;
};

// The performance-counter query of the disk-time counter: opened once, then
// collected once per sampler cycle. Used by the sampler thread only.
class DiskTimeQuery {
public:
    virtual ~DiskTimeQuery() = default;
    // Takes a new raw sample of the counter (PdhCollectQueryData).
    virtual bool collect() = 0;
    // Percentage of disk time over the last two collects, all physical disks
    // together; absent while no valid value exists. It may exceed 100.
    virtual std::optional<double> disk_time_percent() = 0;
};

// What the machine-wide metrics read from the operating system. Every call
// reports a failure as an absent value; none of them throws on purpose.
class NativeCounters {
public:
    virtual ~NativeCounters() = default;
    virtual std::optional<SystemTimes> system_times() = 0;
    virtual std::optional<MemoryStatus> memory_status() = 0;
    // The whole interface table, fetched (and released) on each call.
    virtual std::optional<std::vector<InterfaceRow>> interface_table() = 0;
    // Opens the query with its disk-time counter; null when either step fails.
    virtual std::unique_ptr<DiskTimeQuery> open_disk_time_query() = 0;
    // Seconds on a clock that never steps (retry delays).
    virtual double monotonic_seconds() = 0;
    // Seconds since the Unix epoch (network sample times).
    virtual double wall_seconds() = 0;
};

// A source of the machine-wide GPU load, read from the sampler thread at most
// once per cycle.
class GpuLoadSource {
public:
    virtual ~GpuLoadSource() = default;
    // Percent busy, absent when no value could be read this time.
    virtual std::optional<double> gpu_percent() = 0;
};

}  // namespace velmora::metrics
