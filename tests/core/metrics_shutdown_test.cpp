/*
 * Checks the shutdown timer: how menu labels map to delays, the per-platform command lines that
 * schedule and cancel, and how a tool's result is read through a scripted launcher.
 */
#include <gtest/gtest.h>

#include "core/app/cancel.h"
#include "core/metrics/shutdown.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::metrics;

namespace {

// Labels not in the table, including an empty one and Annuler, fall back to 3600 seconds, the same
// delay as the default choice.
TEST(ShutdownChoice, LabelsGiveTheirDelays) {
    const std::pair<const char*, int> cases[] = {
        {"5 min", 300},   {"1 heure", 3600}, {"2 heures", 7200}, {"4 heures", 14400},
        {"1 hour", 3600}, {"", 3600},        {"Annuler", 3600},
    };
    for (const auto& [label, seconds] : cases) {
        SCOPED_TRACE(label);
        EXPECT_EQ(shutdown_seconds(label), seconds);
    }
    EXPECT_EQ(std::string(SHUTDOWN_DEFAULT_CHOICE), "1 heure");
}

// Windows takes the delay in seconds after -t. Linux takes minutes after +, rounded up, so 301 s
// becomes +6.
TEST(ShutdownCommand, PerPlatform) {
    const ShutdownTool windows{ShutdownTool::Kind::windows, "C:\\Windows\\system32\\shutdown.exe"};
    const ShutdownTool linux_tool{ShutdownTool::Kind::linux, "/usr/sbin/shutdown"};
    struct Case {
        const ShutdownTool* tool;
        int seconds;
        std::vector<std::string> schedule;
    };
    const Case cases[] = {
        {&windows, 7200, {windows.program, "-s", "-f", "-t", "7200"}},
        {&windows, 300, {windows.program, "-s", "-f", "-t", "300"}},
        {&linux_tool, 7200, {linux_tool.program, "-P", "+120"}},
        {&linux_tool, 300, {linux_tool.program, "-P", "+5"}},
        {&linux_tool, 301, {linux_tool.program, "-P", "+6"}},  // minutes rounded up
        {&linux_tool, 14400, {linux_tool.program, "-P", "+240"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool->program + " " + std::to_string(c.seconds));
        EXPECT_EQ(shutdown_schedule_command(*c.tool, c.seconds), c.schedule);
    }
    EXPECT_EQ(shutdown_cancel_command(windows), (std::vector<std::string>{windows.program, "-a"}));
    EXPECT_EQ(shutdown_cancel_command(linux_tool), (std::vector<std::string>{linux_tool.program, "-c"}));
}

// Each scripted program name returns a fixed exit code and output. The message is that text
// without its trailing line break, taken from standard error when standard output is empty. A
// launch failure or a timeout gives code -1.
TEST(ShutdownCommand, ToolOutcomeIsRead) {
    velmora::testing::ScriptedLauncher launcher;
    launcher.when("ok", {0, "", ""});
    launcher.when("refused", {1190, "A system shutdown has already been scheduled.(1190)\r\n", ""});
    launcher.when("nothing", {1116, "", "Unable to abort the system shutdown because no shutdown was in progress.\n"});
    launcher.when("missing").launch_error = true;
    launcher.when("slow").timeout = true;
    const CancelToken token;
    EXPECT_EQ(run_shutdown_tool(launcher, {"ok", "-a"}, token).code, 0);
    const ShutdownOutcome refused = run_shutdown_tool(launcher, {"refused"}, token);
    EXPECT_EQ(refused.code, 1190);
    EXPECT_EQ(refused.message, "A system shutdown has already been scheduled.(1190)");
    const ShutdownOutcome nothing = run_shutdown_tool(launcher, {"nothing"}, token);
    EXPECT_EQ(nothing.code, 1116);
    EXPECT_EQ(nothing.message, "Unable to abort the system shutdown because no shutdown was in progress.");
    EXPECT_EQ(run_shutdown_tool(launcher, {"missing"}, token).code, -1);
    EXPECT_EQ(run_shutdown_tool(launcher, {"slow"}, token).code, -1);
    // The launch options carry SHUTDOWN_TOOL_TIMEOUT; the first recorded call is checked.
    const auto calls = launcher.calls();
    ASSERT_FALSE(calls.empty());
    ASSERT_TRUE(calls[0].options.timeout);
    EXPECT_EQ(*calls[0].options.timeout, SHUTDOWN_TOOL_TIMEOUT);
}

}  // namespace
