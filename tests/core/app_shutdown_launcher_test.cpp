/*
 * Checks ShutdownLauncher, which wraps another launcher and ties each child it starts to a
 * program-wide shutdown token as well as to the caller's own token. ScriptedLauncher records every
 * call and answers with scripted results.
 */
#include <gtest/gtest.h>

#include <future>

#include "core/app/shutdown_launcher.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using velmora::testing::ScriptedLauncher;

// A run that would go on for ever ends when either its own token or the
// program's shutdown token is cancelled.
TEST(ShutdownLauncher, EitherTokenEndsARunningChild) {
    for (const bool by_shutdown : {false, true}) {
        SCOPED_TRACE(by_shutdown ? "shutdown" : "own token");
        ScriptedLauncher inner;
        // This command runs until its cancel token fires, so only a cancel can end the run.
        inner.when("nvidia-smi").until_cancelled = true;
        const CancelToken shutdown = CancelToken::make();
        ShutdownLauncher launcher(inner, shutdown);
        LaunchOptions options;
        options.cancel = CancelToken::make();
        auto run = std::async(std::launch::async, [&] {
            try {
                launcher.run_hidden({"nvidia-smi"}, options);
                return std::string("ended");
            } catch (const LaunchCancelled&) {
                return std::string("cancelled");
            }
        });
        while (inner.call_count() == 0) std::this_thread::yield();
        // 50 ms without a result shows the run is blocked until something cancels it.
        EXPECT_EQ(run.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
            << "nothing is cancelled yet";
        (by_shutdown ? shutdown : options.cancel).cancel();
        ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(run.get(), "cancelled");
        EXPECT_EQ(options.cancel.cancelled(), !by_shutdown) << "the caller's token is left as it was";
    }
}

TEST(ShutdownLauncher, NothingStartsAfterShutdownAndOtherwiseCallsPassThrough) {
    ScriptedLauncher inner;
    inner.when("tool", {3, "out", "err"});
    const CancelToken shutdown = CancelToken::make();
    ShutdownLauncher launcher(inner, shutdown);
    LaunchOptions options;
    options.timeout = 4.0;
    const RunResult result = launcher.run_hidden({"tool", "a b"}, options);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, "out");
    ASSERT_EQ(inner.call_count(), 1u);
    EXPECT_EQ(inner.calls()[0].args, (std::vector<std::string>{"tool", "a b"}));
    EXPECT_EQ(inner.calls()[0].options.timeout, 4.0);
    // The caller passed a default token that cannot cancel, yet the inner call gets one that can,
    // so the launcher passes down a token of its own.
    EXPECT_TRUE(inner.calls()[0].options.cancel.can_cancel()) << "the inner run listens to the shutdown";
    EXPECT_NE(launcher.popen_hidden({"tool"}, options), nullptr);

    shutdown.cancel();
    EXPECT_THROW(launcher.run_hidden({"tool"}, options), LaunchCancelled);
    EXPECT_THROW(launcher.popen_hidden({"tool"}, options), LaunchCancelled);
    // Two calls happened before the shutdown; both calls after it throw without reaching the inner
    // launcher.
    EXPECT_EQ(inner.call_count(), 2u) << "no child after the shutdown";
}
