/*
 * Tests how the GPU load figure is obtained. They cover parsing nvidia-smi text, an nvidia-smi
 * source that runs the program through a scripted launcher and stops after repeated failures, and
 * summing Windows GPU engine counter instances. They also cover a polled source that reads on a
 * background thread and hands back its last value without waiting. HeldReading is a reading that
 * blocks until the test releases it or its token is cancelled, which lets the tests control
 * exactly when each background reading ends.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/metrics/gpu_load.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::metrics;
using velmora::testing::ScriptedLauncher;

// The cases show that a trailing percent sign and CRLF are accepted, that unparsable or empty text
// gives no value, and that 150 is clamped to 100.
TEST(NvidiaSmiText, Utilisation) {
    struct Case {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"37\n", 37.0},
        {"12\n85\n", 85.0},  // the busiest of two GPUs
        {"40 %\r\n", 40.0},
        {"[N/A]\n", std::nullopt},
        {"", std::nullopt},
        {"NVIDIA-SMI has failed because it couldn't communicate with the NVIDIA driver.\n", std::nullopt},
        {"150\n", 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_nvidia_smi_utilisation(c.text), c.value);
    }
}

TEST(NvidiaSmiSource, AsksWithATimeOutAndGivesUp) {
    ScriptedLauncher launcher;
    // The first script entry answers once with exit 0 and "23". Every later run matches the second
    // entry, exits 9 and fails.
    launcher.when("nvidia-smi", {0, "23\n", ""}).times = 1;
    launcher.when("nvidia-smi", {9, "", "driver not loaded"});
    NvidiaSmiGpuLoad source(launcher);
    EXPECT_EQ(source.gpu_percent(), 23.0);
    const auto calls = launcher.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args,
              (std::vector<std::string>{"nvidia-smi", "--query-gpu=utilization.gpu", "--format=csv,noheader,nounits"}));
    EXPECT_EQ(calls[0].options.timeout, NVIDIA_SMI_TIMEOUT_S);
    EXPECT_EQ(calls[0].options.stdout_mode, StreamMode::capture);

    // Only the first three of these five reads start a run. With the successful first call that
    // makes the four calls counted below.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(source.gpu_percent());
    EXPECT_TRUE(source.given_up());
    EXPECT_EQ(launcher.call_count(), 4u) << "three failures in a row, then no more runs";
}

TEST(NvidiaSmiSource, MissingProgramStopsAtOnceAndTimeOutsCount) {
    ScriptedLauncher missing;
    // A launch error makes the source stop after its first attempt, so the second read starts
    // nothing.
    missing.when("nvidia-smi").launch_error = true;
    NvidiaSmiGpuLoad absent(missing);
    EXPECT_FALSE(absent.gpu_percent());
    EXPECT_FALSE(absent.gpu_percent());
    EXPECT_EQ(missing.call_count(), 1u);

    ScriptedLauncher slow;
    slow.when("nvidia-smi").timeout = true;
    slow.when("nvidia-smi").times = 0;
    NvidiaSmiGpuLoad hanging(slow);
    // A time-out gives no value for this read, but unlike a launch error it does not set given_up.
    EXPECT_FALSE(hanging.gpu_percent());
    EXPECT_FALSE(hanging.given_up()) << "one time-out is no reason to stop";
}

// Values of different processes on the same engine are added: 30 + 25.5 = 55.5 on engine 0 (3D).
// That beats 40 on VideoDecode, and neither the -1 on Copy nor the _Total instance can raise it.
TEST(GpuEngineLoad, SumsProcessesPerEngineAndTakesTheBusiest) {
    const std::string gpu = "luid_0x00000000_0x0000C3F2_phys_0_";
    const std::vector<std::pair<std::string, double>> instances = {
        {"pid_100_" + gpu + "eng_0_engtype_3D", 30.0},
        {"pid_200_" + gpu + "eng_0_engtype_3D", 25.5},
        {"pid_100_" + gpu + "eng_1_engtype_VideoDecode", 40.0},
        {"pid_300_" + gpu + "eng_2_engtype_Copy", -1.0},
        {"_Total", 99.0},  // not an engine instance
    };
    EXPECT_DOUBLE_EQ(*gpu_engine_load(instances), 55.5);
    // 70 + 60 = 130 on one engine is clamped to 100.
    EXPECT_EQ(
        gpu_engine_load({{"pid_1_" + gpu + "eng_0_engtype_3D", 70.0}, {"pid_2_" + gpu + "eng_0_engtype_3D", 60.0}}),
        100.0);
    EXPECT_EQ(gpu_engine_load({{"pid_1_" + gpu + "eng_0_engtype_3D", 0.0}}), 0.0);
    // Input that is empty or holds only _Total gives no value, whereas a single engine at zero
    // gives 0.
    EXPECT_FALSE(gpu_engine_load({}));
    EXPECT_FALSE(gpu_engine_load({{"_Total", 5.0}}));
}

namespace {
// A reading the test lets finish, or that ends when cancelled.
struct HeldReading {
    // Guards every field below and is shared with the condition variable.
    std::mutex lock;
    std::condition_variable changed;
    // Set by the test to let one reading finish; read resets it, so each release lets exactly one
    // reading through.
    bool released = false;
    // Counts readings that have started, not ones that have finished.
    int reads = 0;
    bool cancelled = false;
    double value = 42.0;

    // Counts the reading, wakes wait_reads, then blocks until released or cancelled. A cancelled
    // reading returns no value and sets cancelled; a released one returns value.
    std::optional<double> read(const CancelToken& cancel) {
        // Subscribed before the lock is taken and dropped after it is let go: the
        // wake-up takes the lock itself.
        const auto wake = cancel.on_cancel([this] {
            std::lock_guard<std::mutex> guard(lock);
            changed.notify_all();
        });
        std::optional<double> result;
        std::unique_lock<std::mutex> hold(lock);
        ++reads;
        changed.notify_all();
        // The 20 s bound keeps a broken test from hanging forever.
        changed.wait_for(hold, std::chrono::seconds(20), [&] { return released || cancel.cancelled(); });
        if (cancel.cancelled()) {
            cancelled = true;
        } else {
            // Consuming the release makes the next period's reading block again, which the
            // destruction test needs for its second reading.
            released = false;
            result = value;
        }
        hold.unlock();
        return result;
    }
    // Blocks until at least n readings have started, relying on the notify that read sends after
    // ++reads.
    void wait_reads(int n) {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait_for(hold, std::chrono::seconds(20), [&] { return reads >= n; });
    }
};

// gpu_percent never waits, so this polls it up to 2000 times, 10 ms apart (about 20 s), until the
// background reading has produced a value.
std::optional<double> wait_value(PolledGpuLoad& source) {
    for (int i = 0; i < 2000; ++i) {
        if (auto value = source.gpu_percent()) return value;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}
}  // namespace

TEST(PolledGpuLoad, AnswersAtOnceWhileTheReadingRunsAndKeepsTheLastValue) {
    HeldReading held;
    PolledGpuLoad source([&](const CancelToken& c) { return held.read(c); });
    EXPECT_FALSE(source.gpu_percent()) << "nothing read yet, and the call did not wait for the reading";
    held.wait_reads(1);
    EXPECT_FALSE(source.gpu_percent()) << "still reading";
    {
        std::lock_guard<std::mutex> guard(held.lock);
        held.released = true;
        held.changed.notify_all();
    }
    // Once released, the value appears. The 50 calls after it are served from the kept value
    // without starting another reading.
    EXPECT_EQ(wait_value(source), 42.0);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(source.gpu_percent(), 42.0);
    std::lock_guard<std::mutex> guard(held.lock);
    EXPECT_EQ(held.reads, 1) << "one reading per ten seconds, however often the cycle asks";
}

TEST(PolledGpuLoad, ReadsAgainEachPeriodAndDestructionCancelsAReadingInProgress) {
    HeldReading held;
    {
        // A 5 ms period makes a second reading start soon after the first one finishes.
        PolledGpuLoad source([&](const CancelToken& c) { return held.read(c); }, std::chrono::milliseconds(5));
        // The first call starts the background polling; its result is ignored.
        source.gpu_percent();
        {
            std::lock_guard<std::mutex> guard(held.lock);
            held.released = true;
            held.changed.notify_all();
        }
        EXPECT_EQ(wait_value(source), 42.0);
        held.wait_reads(2);  // the next period's reading, held until cancelled
    }
    std::lock_guard<std::mutex> guard(held.lock);
    EXPECT_TRUE(held.cancelled) << "the destructor ended the held reading instead of waiting for it";
}

// Each run blocks until its token is cancelled. Four cancelled runs, one more than the three
// failures that made the source give up above, still leave given_up false.
TEST(NvidiaSmiSource, ACancelledRunIsNoFailure) {
    ScriptedLauncher launcher;
    launcher.when("nvidia-smi").until_cancelled = true;
    NvidiaSmiGpuLoad source(launcher);
    for (int i = 0; i < 4; ++i) {
        const CancelToken cancel = CancelToken::make();
        std::thread later([cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            cancel.cancel();
        });
        EXPECT_FALSE(source.read(cancel));
        later.join();
    }
    EXPECT_FALSE(source.given_up());
    // A token cancelled before the read makes it return no value without calling the launcher.
    const CancelToken already = CancelToken::make();
    already.cancel();
    const std::size_t before = launcher.call_count();
    EXPECT_FALSE(source.read(already));
    EXPECT_EQ(launcher.call_count(), before) << "no run for a token that is already cancelled";
}
