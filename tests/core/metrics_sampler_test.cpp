/*
 * Checks the background sampling thread and how SystemMetrics drives it. NativeSampler runs a
 * callback and then waits a pause that stop must cut short. start succeeds once per object, stop
 * joins and can be repeated, and exceptions from the callback do not end the loop. SystemMetrics
 * starts its sampler on the first tick and never again after stop_native_sampler. Its sampling
 * cycle must wait for the lock held by update_process_metric_values before writing the shared map.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <stdexcept>
#include <thread>

#include "core/metrics/native_sampler.h"
#include "core/metrics/system_metrics.h"
#include "testing/fake_native_counters.h"

using namespace velmora::metrics;
using namespace std::chrono_literals;
using velmora::testing::FakeNativeCounters;

namespace {

// A pause no test waits out: only the stop event can end it.
constexpr auto FOREVER = std::chrono::hours(24);
// Turns a hang into a failure; never reached by a working build.
constexpr auto WATCHDOG = 60s;

// Polls the condition every millisecond until it holds. It returns false once WATCHDOG has passed,
// so a wait that never ends fails the test instead of hanging it.
template <typename F>
bool eventually(F&& condition) {
    const auto deadline = std::chrono::steady_clock::now() + WATCHDOG;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(NativeSampler, StopWakesTheWaitAndJoins) {
    std::atomic<int> cycles{0};
    NativeSampler sampler([&] { ++cycles; }, FOREVER);
    EXPECT_FALSE(sampler.running());
    ASSERT_TRUE(sampler.start());
    EXPECT_FALSE(sampler.start()) << "a second start must not make a second thread";
    EXPECT_TRUE(sampler.running());
    ASSERT_TRUE(eventually([&] { return cycles.load() == 1; }));

    // The thread now waits out a day; stop must end that wait at once.
    auto stopped = std::async(std::launch::async, [&] { sampler.stop(); });
    ASSERT_EQ(stopped.wait_for(WATCHDOG), std::future_status::ready);
    EXPECT_FALSE(sampler.running());
    EXPECT_EQ(cycles.load(), 1);
    EXPECT_FALSE(sampler.start()) << "a stopped sampler stays stopped";
    sampler.stop();  // again: harmless
}

TEST(NativeSampler, FailingCyclesDoNotEndTheLoop) {
    std::atomic<int> cycles{0};
    NativeSampler sampler(
        [&] {
            ++cycles;
            throw std::runtime_error("native read failed");
        },
        1ms);
    ASSERT_TRUE(sampler.start());
    EXPECT_TRUE(eventually([&] { return cycles.load() >= 3; }));
    sampler.stop();
    const int after_stop = cycles.load();
    // The sleep gives any stray cycle time to run; the count must not move after stop has
    // returned.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(cycles.load(), after_stop) << "a cycle ran after stop() returned";
}

TEST(NativeSampler, StopInsideACycleEndsTheLoopAfterIt) {
    std::atomic<int> cycles{0};
    std::promise<void> done;
    // self is set after construction because the callback needs the sampler that owns it. A stop
    // from inside a cycle ends the loop once that cycle returns.
    NativeSampler* self = nullptr;
    NativeSampler sampler(
        [&] {
            if (++cycles == 2) {
                self->stop();
                done.set_value();
            }
        },
        1ms);
    self = &sampler;
    ASSERT_TRUE(sampler.start());
    ASSERT_EQ(done.get_future().wait_for(WATCHDOG), std::future_status::ready);
    EXPECT_FALSE(sampler.running());
    sampler.stop();  // joins the ended thread
    EXPECT_EQ(cycles.load(), 2);
}

TEST(NativeSampler, DestructorStopsWithoutWaitingOutThePause) {
    std::atomic<int> cycles{0};
    // The sampler lives inside the async task, so the task finishing within WATCHDOG shows the
    // destructor broke the 24-hour wait.
    auto destroyed = std::async(std::launch::async, [&] {
        NativeSampler sampler([&] { ++cycles; }, FOREVER);
        sampler.start();
        eventually([&] { return cycles.load() == 1; });
    });
    ASSERT_EQ(destroyed.wait_for(WATCHDOG), std::future_status::ready);
    EXPECT_EQ(cycles.load(), 1);
    // Built with only the callback, so the default pause applies.
    NativeSampler never_started([] {});
    never_started.stop();  // nothing to join
}

// tick is the trigger that starts the sampler, and stop_native_sampler stands for the window going
// away.
TEST(SystemMetricsSampler, FirstTickStartsItOnceAndWindowDestroyEndsIt) {
    auto counters = std::make_unique<FakeNativeCounters>();
    FakeNativeCounters* fake = counters.get();
    SystemMetrics metrics(std::move(counters), nullptr, FOREVER);
    EXPECT_FALSE(metrics.native_sampler_running());
    metrics.tick();
    EXPECT_TRUE(metrics.native_sampler_running());
    ASSERT_TRUE(eventually([&] { return fake->interface_table_reads() == 1; }));
    for (int i = 0; i < 5; ++i) metrics.tick();  // later ticks start nothing more
    EXPECT_TRUE(metrics.native_sampler_running());

    auto stopped = std::async(std::launch::async, [&] { metrics.stop_native_sampler(); });
    ASSERT_EQ(stopped.wait_for(WATCHDOG), std::future_status::ready);
    EXPECT_FALSE(metrics.native_sampler_running());
    metrics.tick();
    EXPECT_FALSE(metrics.native_sampler_running()) << "a tick after the window is gone restarted it";
    // The table was read once by the first cycle and never again after the stop.
    EXPECT_EQ(fake->interface_table_reads(), 1);
}

TEST(SystemMetricsSampler, SamplerWritesWaitForTheLock) {
    auto counters = std::make_unique<FakeNativeCounters>();
    FakeNativeCounters* fake = counters.get();
    SystemMetrics metrics(std::move(counters), nullptr, FOREVER);
    fake->set_disk_open_fails(true);
    fake->set_interfaces(std::vector<InterfaceRow>{{"Ethernet", true, 8000, 8000, 0, 0}});
    // This gives a previous sample of 0 bytes, so the next cycle sees 500 bytes over 1 s. That is
    // 500 B/s or 4000 bits, half of the 8000 link speed, hence a network level of 50.
    metrics._sample_native_dashboard_metrics();  // the previous sample, on this thread

    std::mutex m;
    std::condition_variable cv;
    bool table_read = false;
    // The hook fires when the sampler thread reads the table, which tells the callback that the
    // cycle is past its reads.
    fake->on_interface_table([&] {
        std::lock_guard<std::mutex> hold(m);
        table_read = true;
        cv.notify_all();
    });
    fake->set_interfaces(std::vector<InterfaceRow>{{"Ethernet", true, 8000, 8000, 500, 0}});
    fake->advance(1.0);

    metrics.update_process_metric_values([&](MetricMap& values) {
        metrics.update_native_dashboard_metrics();  // the sampler's first cycle runs now
        std::unique_lock<std::mutex> hold(m);
        ASSERT_TRUE(cv.wait_for(hold, WATCHDOG, [&] { return table_read; }));
        hold.unlock();
        // The cycle has its totals and wants to write; while this side holds the
        // lock, the map must not move.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(values.at("network"), 0.0);
    });
    // Once the callback returns and the lock is released, the waiting write lands.
    EXPECT_TRUE(eventually([&] { return metrics.metric_value("network") == 50.0; }));
    EXPECT_DOUBLE_EQ(metrics.network_bps(), 500.0);
    metrics.stop_native_sampler();
}
