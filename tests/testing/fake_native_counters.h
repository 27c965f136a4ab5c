#pragma once

#include <functional>
#include <mutex>

#include "core/metrics/native_counters.h"

namespace velmora::testing {

// Native counters from a script: each value is what the next calls return
// (absent means the native call fails). Thread-safe, since the sampler thread
// reads while a test changes the script. The clocks only move when told to.
class FakeNativeCounters : public metrics::NativeCounters {
public:
    void set_system_times(std::optional<metrics::SystemTimes> value);
    void set_memory_status(std::optional<metrics::MemoryStatus> value);
    void set_interfaces(std::optional<std::vector<metrics::InterfaceRow>> value);
    // Opening the disk query fails while this is set.
    void set_disk_open_fails(bool fails);
    // What the opened query reports from its next read on (absent: no valid value).
    void set_disk_value(std::optional<double> value);
    void advance(double seconds);  // both clocks
    void set_wall(double seconds);  // the wall clock alone (it may step back)
    // Runs at each interface-table read, outside the fake's own lock.
    void on_interface_table(std::function<void()> hook);

    int disk_open_attempts() const;
    int disk_collects() const;
    int interface_table_reads() const;

    std::optional<metrics::SystemTimes> system_times() override;
    std::optional<metrics::MemoryStatus> memory_status() override;
    std::optional<std::vector<metrics::InterfaceRow>> interface_table() override;
    std::unique_ptr<metrics::DiskTimeQuery> open_disk_time_query() override;
    double monotonic_seconds() override;
    double wall_seconds() override;

private:
    friend class FakeDiskQuery;
    mutable std::mutex lock;
    std::optional<metrics::SystemTimes> times;
    std::optional<metrics::MemoryStatus> memory;
    std::optional<std::vector<metrics::InterfaceRow>> interfaces = std::vector<metrics::InterfaceRow>{};
    bool disk_open_fails = false;
    std::optional<double> disk_value;
    double monotonic = 1000.0;
    double wall = 1700000000.0;
    int open_attempts = 0;
    int collects = 0;
    int table_reads = 0;
    std::function<void()> table_hook;
};

// A GPU source that returns what it is told.
class FakeGpuLoad : public metrics::GpuLoadSource {
public:
    void set(std::optional<double> value);
    std::optional<double> gpu_percent() override;

private:
    std::mutex lock;
    std::optional<double> value;
};

}  // namespace velmora::testing
