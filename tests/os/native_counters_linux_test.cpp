/*
 * Runs the native counters from os::make_native_counters against the live Linux machine and checks
 * only bounds that hold on any host. Processor times must advance after a busy loop, and memory
 * figures must stay within their totals. Interface rows must match entries under /sys/class/net,
 * and the disk-time query must yield a rate only after its second collect. The last test builds a
 * SystemMetrics over real counters, stops its background sampler and drives the sampling cycles by
 * hand, so the snapshot is read at a known point.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "core/metrics/load_math.h"
#include "core/metrics/system_metrics.h"
#include "os/factory.h"
#include "os/metrics_factory.h"

using namespace velmora;
using namespace velmora::metrics;

// Tolerant checks against the machine running the tests.

TEST(LinuxNativeCounters, SystemTimesGrowAndKernelHoldsIdle) {
    auto counters = os::make_native_counters();
    const auto first = counters->system_times();
    ASSERT_TRUE(first);
    // The test requires the kernel figure to be at least the idle figure, so idle time is expected
    // to be counted inside kernel time.
    EXPECT_GE(first->kernel, first->idle);
    EXPECT_GT(first->kernel + first->user, 0u);
    // Burn a little processor time so that the counters move.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    // volatile keeps the increments from being optimised away, so the loop really burns about 50
    // ms of processor time.
    volatile unsigned spin = 0;
    while (std::chrono::steady_clock::now() < until) spin = spin + 1;
    const auto second = counters->system_times();
    ASSERT_TRUE(second);
    // Strictly greater because the spin consumed processor time; idle may stay unchanged, hence
    // only GE on the next check.
    EXPECT_GT(second->kernel + second->user, first->kernel + first->user);
    EXPECT_GE(second->idle, first->idle);
    // Only the 0..100 range of the percentage between the two samples is checked, since the real
    // load is unknown.
    const int load = cpu_percent_between(cpu_times_of(*first), cpu_times_of(*second), 0);
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

TEST(LinuxNativeCounters, MemoryStatusIsSane) {
    auto counters = os::make_native_counters();
    const auto memory = counters->memory_status();
    ASSERT_TRUE(memory);
    // 64ull << 20 is 64 MiB, a floor any real machine exceeds.
    EXPECT_GT(memory->total_phys, 64ull << 20);
    EXPECT_LE(memory->avail_phys, memory->total_phys);
    EXPECT_LE(memory->memory_load, 100u);
    // rfind from position 0 only matches at the start, so this checks the text begins with the
    // "RAM : " prefix.
    EXPECT_EQ(format_ram_text(*memory).rfind("RAM : ", 0), 0u);
}

TEST(LinuxNativeCounters, InterfaceTableMatchesSysfs) {
    auto counters = os::make_native_counters();
    const auto rows = counters->interface_table();
    ASSERT_TRUE(rows);
    bool saw_loopback = false;
    for (const InterfaceRow& row : *rows) {
        SCOPED_TRACE(row.alias);
        // Every alias must name a device directory in sysfs.
        EXPECT_TRUE(std::filesystem::exists("/sys/class/net/" + row.alias));
        if (row.alias == "lo") {
            saw_loopback = true;
            EXPECT_FALSE(counts_as_interface(row)) << "loopback has no link speed and is not counted";
        }
        // Receive and transmit link speeds are expected to be the same value on Linux.
        EXPECT_EQ(row.receive_link_speed, row.transmit_link_speed);
    }
    EXPECT_TRUE(saw_loopback);
    const NetworkTotals totals = network_totals_from_rows(*rows);
    EXPECT_GE(totals.interfaces, 0);
    // The interface count and the summed link speed are zero together; for example, a host with
    // only lo gives zero interfaces and zero speed.
    EXPECT_EQ(totals.interfaces == 0, totals.link_speed == 0);
}

TEST(LinuxNativeCounters, DiskQueryHasAValueAfterTwoCollects) {
    auto counters = os::make_native_counters();
    auto query = counters->open_disk_time_query();
    ASSERT_TRUE(query);
    ASSERT_TRUE(query->collect());
    EXPECT_FALSE(query->disk_time_percent()) << "a rate needs two collects";
    {
        // Some disk traffic between the collects, flushed so that it reaches the disk.
        const auto path = std::filesystem::temp_directory_path() / "velmora_disk_probe.bin";
        // Writes 1 MiB (1 << 20 bytes); close flushes it before the file is removed.
        std::ofstream out(path, std::ios::binary);
        out << std::string(1 << 20, 'x');
        out.close();
        std::filesystem::remove(path);
    }
    // The pause gives the second collect a non-empty interval over which to compute a rate.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(query->collect());
    const auto value = query->disk_time_percent();
    ASSERT_TRUE(value);
    EXPECT_GE(*value, 0.0);
    // 100 * 64 allows the summed busy percentage of up to 64 disks.
    EXPECT_LE(*value, 100.0 * 64) << "at most every disk fully busy";
}

TEST(LinuxNativeCounters, ClocksMove) {
    auto counters = os::make_native_counters();
    const double mono = counters->monotonic_seconds();
    const double wall = counters->wall_seconds();
    EXPECT_GT(wall, 1.6e9);  // after 2020
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The monotonic clock must advance across a 5 ms sleep.
    EXPECT_GT(counters->monotonic_seconds(), mono);
}

TEST(LinuxNativeCounters, GpuSourceIsAbsentOrAPercent) {
    auto launcher = os::make_launcher();
    auto gpu = os::make_gpu_load_source(*launcher);
    ASSERT_TRUE(gpu);
    const auto value = gpu->gpu_percent();
    // An empty value means no source on this host, so the test skips rather than fails.
    if (!value) GTEST_SKIP() << "no GPU load source on this machine";
    EXPECT_GE(*value, 0.0);
    EXPECT_LE(*value, 100.0);
}

TEST(LinuxNativeCounters, SamplerCyclesOverTheRealMachine) {
    SystemMetrics metrics(os::make_native_counters());
    metrics.tick();
    // The two manual cycles are 300 ms apart so rate-based figures have two points; the snapshot
    // is read only after the second tick.
    metrics.stop_native_sampler();  // drive the cycles from here instead
    metrics._sample_native_dashboard_metrics();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    metrics._sample_native_dashboard_metrics();
    metrics.tick();
    const MetricsSnapshot s = metrics.snapshot();
    EXPECT_GE(s.cpu_percent, 0);
    EXPECT_LE(s.cpu_percent, 100);
    EXPECT_NE(s.ram_text, "RAM : -");
    EXPECT_TRUE(metrics.network_sample());
    EXPECT_GE(s.network_level, 0.0);
    EXPECT_LE(s.network_level, 100.0);
    EXPECT_TRUE(metrics.pdh_ready());
    EXPECT_GE(s.disk_level, 0.0);
    EXPECT_LE(s.disk_level, 100.0);
    // The "disk" entry of the process metric values must mirror disk_level exactly.
    EXPECT_EQ(s.process_metric_values.at("disk"), s.disk_level);
}
