/*
 * Checks SystemMetrics against fake native counters and an optional fake GPU source. It covers CPU
 * percent on tick, RAM text on demand, and the native dashboard cycle that updates network, disk
 * and GPU values in the shared metric map. Tests call _sample_native_dashboard_metrics directly on
 * the test thread and move time with advance on the fake, so intervals and retry delays are exact.
 * A failed read keeps the previous values throughout.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/metrics/system_metrics.h"
#include "testing/fake_native_counters.h"

using namespace velmora::metrics;
using velmora::testing::FakeGpuLoad;
using velmora::testing::FakeNativeCounters;

namespace {

constexpr std::uint64_t GBIT = 1000000000;

// Both speed fields get the same value, so the row counts whenever it is up and the speed is
// nonzero.
InterfaceRow ethernet(std::uint64_t in, std::uint64_t out, bool up = true, std::uint64_t speed = GBIT) {
    return {"Ethernet", up, speed, speed, in, out};
}

// A SystemMetrics over a fake it keeps a pointer to.
struct Rig {
    FakeNativeCounters* fake;
    FakeGpuLoad* gpu;
    std::unique_ptr<SystemMetrics> metrics;
    explicit Rig(bool with_gpu = false) {
        auto counters = std::make_unique<FakeNativeCounters>();
        fake = counters.get();
        std::unique_ptr<FakeGpuLoad> source;
        if (with_gpu) source = std::make_unique<FakeGpuLoad>();
        gpu = source.get();
        metrics = std::make_unique<SystemMetrics>(std::move(counters), std::move(source));
    }
    SystemMetrics* operator->() { return metrics.get(); }
};

}  // namespace

// Each tick stores idle, and kernel plus user as the total. From {1000, 2000, 1000} to {1750,
// 2500, 1500}, idle grows 750 and total 1000, so 25 % busy. The last step adds 1000 to total and
// nothing to idle, so 100 %.
TEST(SystemMetricsCpu, TickStoresPresentValuesAndKeepsOldOnes) {
    Rig m;
    EXPECT_EQ(m->cpu_percent(), 0);
    // Failed read before any sample: nothing changes, no sample stored.
    m.fake->set_system_times(std::nullopt);
    EXPECT_FALSE(m->get_cpu_percent());
    EXPECT_FALSE(m->last_cpu_times());

    struct Step {
        const char* name;
        std::optional<SystemTimes> times;  // absent: the native call fails
        int shown_after;
    } steps[] = {
        {"first sample is 0", SystemTimes{1000, 2000, 1000}, 0},
        {"25 % busy", SystemTimes{1750, 2500, 1500}, 25},
        {"failed read keeps the value", std::nullopt, 25},
        {"no elapsed time keeps the value", SystemTimes{1750, 2500, 1500}, 25},
        {"fully busy", SystemTimes{1750, 3000, 2000}, 100},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        m.fake->set_system_times(s.times);
        m->tick();
        EXPECT_EQ(m->cpu_percent(), s.shown_after);
    }
    EXPECT_EQ(m->last_cpu_times(), (CpuTimes{1750, 5000}));
    m->stop_native_sampler();
}

// Before any successful read the text is "RAM : -" and the percent is 0; a failed read leaves the
// last good values.
TEST(SystemMetricsMemory, UpdatesOrKeeps) {
    Rig m;
    EXPECT_EQ(m->ram_text(), "RAM : -");
    m->update_memory_meter();  // the fake starts with no memory status: a failure
    EXPECT_EQ(m->ram_text(), "RAM : -");
    EXPECT_EQ(m->ram_percent(), 0);

    m.fake->set_memory_status(MemoryStatus{43, 17072495001ull, 17072495001ull - 7301444403ull});
    m->update_memory_meter();
    EXPECT_EQ(m->ram_percent(), 43);
    EXPECT_EQ(m->ram_text(), "RAM : 43%  (6.8 / 15.9 Go)");

    m.fake->set_memory_status(std::nullopt);
    m->update_memory_meter();
    EXPECT_EQ(m->ram_percent(), 43);
    EXPECT_EQ(m->ram_text(), "RAM : 43%  (6.8 / 15.9 Go)");
}

// The disk open is made to fail so that only network values move.
TEST(SystemMetricsNetwork, CyclesOverTwoSeconds) {
    Rig m;
    m.fake->set_disk_open_fails(true);
    m.fake->set_interfaces(std::vector<InterfaceRow>{ethernet(1000, 0)});
    m->_sample_native_dashboard_metrics();
    EXPECT_TRUE(m->network_online());
    EXPECT_EQ(m->network_detail(), "0 Kbits/s");
    EXPECT_EQ(m->network_bps(), 0.0);
    ASSERT_TRUE(m->network_sample());
    EXPECT_EQ(m->network_sample()->bytes, 1000u);

    // 3,000,000 bytes received and sent over two seconds.
    m.fake->advance(2.0);
    // Bytes are received plus sent: 2,001,000 + 1,000,000 − 1000 = 3,000,000 over 2 s. That is
    // 1,500,000 B/s, or 1.2 % of 1 Gbit/s.
    m.fake->set_interfaces(std::vector<InterfaceRow>{ethernet(2001000, 1000000)});
    m->_sample_native_dashboard_metrics();
    EXPECT_DOUBLE_EQ(m->network_bps(), 1500000.0);
    EXPECT_NEAR(m->network_level(), 1.2, 1e-12);
    EXPECT_EQ(m->network_detail(), "12.0 Mbits/s");
    EXPECT_NEAR(m->metric_value("network"), 1.2, 1e-12);

    // A failed table read keeps every field and the sample; the map repeats the level.
    const auto sample = m->network_sample();
    m->set_network_level(7.0);  // as the Internet switch may set it meanwhile
    m.fake->set_interfaces(std::nullopt);
    m.fake->advance(1.0);
    m->_sample_native_dashboard_metrics();
    EXPECT_EQ(m->network_sample(), sample);
    EXPECT_EQ(m->network_detail(), "12.0 Mbits/s");
    EXPECT_TRUE(m->network_online());
    EXPECT_EQ(m->metric_value("network"), 7.0);

    // Every interface down: offline, the total drops to 0, so do rate and level.
    m.fake->set_interfaces(std::vector<InterfaceRow>{ethernet(2001000, 1000000, false)});
    m.fake->advance(1.0);
    m->_sample_native_dashboard_metrics();
    EXPECT_FALSE(m->network_online());
    EXPECT_EQ(m->network_bps(), 0.0);
    EXPECT_EQ(m->network_level(), 0.0);
    EXPECT_EQ(m->network_detail(), "0 Kbits/s");
    EXPECT_EQ(m->metric_value("network"), 0.0);
}

// An empty table still stores a sample, marks the network offline, and leaves the detail text
// alone.
TEST(SystemMetricsNetwork, FirstSampleWithoutInterfacesLeavesTheDetail) {
    Rig m;
    m.fake->set_disk_open_fails(true);
    m->set_network_detail("kept");
    m->_sample_native_dashboard_metrics();  // an empty table
    EXPECT_FALSE(m->network_online());
    EXPECT_EQ(m->network_detail(), "kept");
    EXPECT_TRUE(m->network_sample());
}

// The retry gate runs on the fake clock: 29 one-second cycles after the failure make no attempt,
// and the 30th does.
TEST(SystemMetricsDisk, OpenFailureRetriedNoSoonerThan30Seconds) {
    Rig m;
    m.fake->set_disk_open_fails(true);
    m->_sample_native_dashboard_metrics();
    EXPECT_EQ(m.fake->disk_open_attempts(), 1);
    EXPECT_FALSE(m->pdh_ready());
    EXPECT_EQ(m->disk_level(), 0.0);
    EXPECT_EQ(m->metric_value("disk"), 0.0);

    m.fake->set_disk_open_fails(false);
    m.fake->set_disk_value(55.0);
    for (int second = 1; second < 30; ++second) {
        m.fake->advance(1.0);
        m->_sample_native_dashboard_metrics();
    }
    EXPECT_EQ(m.fake->disk_open_attempts(), 1) << "retried before 30 s";
    EXPECT_EQ(m->disk_level(), 0.0);

    m.fake->advance(1.0);  // 30 s after the failed attempt
    m->_sample_native_dashboard_metrics();
    EXPECT_EQ(m.fake->disk_open_attempts(), 2);
    EXPECT_TRUE(m->pdh_ready());
    // Primed once when opened, collected again in the same cycle.
    EXPECT_EQ(m.fake->disk_collects(), 2);
    EXPECT_EQ(m->disk_level(), 55.0);
    EXPECT_EQ(m->metric_value("disk"), 55.0);
}

// Disk readings are clamped to 0..100, a missing reading keeps the last level, and the counter
// opened in the first cycle is never opened again.
TEST(SystemMetricsDisk, ClampKeepAndNeverReopen) {
    Rig m;
    struct Step {
        const char* name;
        std::optional<double> reading;
        double level_after;
    } steps[] = {
        {"no valid value yet keeps 0", std::nullopt, 0.0},
        {"several disks above 100 clamp", 180.0, 100.0},
        {"plain value", 12.5, 12.5},
        {"invalid reading keeps the last value", std::nullopt, 12.5},
        {"negative clamps to 0", -4.0, 0.0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        m.fake->set_disk_value(s.reading);
        m.fake->advance(1.0);
        m->_sample_native_dashboard_metrics();
        EXPECT_EQ(m->disk_level(), s.level_after);
        EXPECT_EQ(m->metric_value("disk"), s.level_after);
    }
    EXPECT_EQ(m.fake->disk_open_attempts(), 1);
    // Reading "cpu" gives no value with this fake.
    EXPECT_FALSE(m->read_pdh_double("cpu"));
}

TEST(SystemMetricsMap, StartsAtZeroAndSurvivesReplacement) {
    Rig m(true);
    EXPECT_EQ(m->process_metric_values(), initial_metric_values());
    EXPECT_EQ(m->process_metric_values().size(), 5u);

    m.fake->set_disk_value(30.0);
    m.gpu->set(250.0);
    m->_sample_native_dashboard_metrics();
    // A GPU reading of 250 is clamped to 100.
    EXPECT_EQ(m->metric_value("gpu"), 100.0);
    m.gpu->set(std::nullopt);  // a failed GPU read keeps the last value
    m.fake->advance(1.0);
    m->_sample_native_dashboard_metrics();
    EXPECT_EQ(m->metric_value("gpu"), 100.0);

    // The process page replaces the whole map; the next cycle writes its own entries into it.
    m->replace_process_metric_values({{"cpu", 12}, {"ram", 40}, {"gpu", 3}, {"processes", 180}});
    m.gpu->set(4.0);
    m.fake->advance(1.0);
    m->_sample_native_dashboard_metrics();
    const MetricMap map = m->process_metric_values();
    EXPECT_EQ(map.at("cpu"), 12);
    EXPECT_EQ(map.at("processes"), 180);
    EXPECT_EQ(map.at("gpu"), 4.0);
    EXPECT_EQ(map.at("disk"), 30.0);
    EXPECT_EQ(map.at("network"), 0.0);
    // A key not in the map reads as 0.
    EXPECT_EQ(m->metric_value("missing"), 0.0);

    // The callback edits the stored map in place while the lock is held.
    m->update_process_metric_values([](MetricMap& values) { values["processes"] += 1; });
    EXPECT_EQ(m->metric_value("processes"), 181);
}

TEST(SystemMetricsMap, NoGpuSourceKeepsGpuAtZero) {
    Rig m;
    // Without a GPU source the gpu entry reads 0.
    m->_sample_native_dashboard_metrics();
    EXPECT_EQ(m->metric_value("gpu"), 0.0);
}
