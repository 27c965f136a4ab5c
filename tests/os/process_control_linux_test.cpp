/*
 * Drives the Linux process control from os::make_process_control against a real sleep child
 * spawned for each test. It reads /proc to confirm what details, suspend and stop do, and what
 * they return once the process is gone. A ScriptedLauncher records program launches: the
 * signal-based operations must start none, while reveal_in_folder must start exactly one xdg-open
 * without waiting for it.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "os/process_control_factory.h"
#include "testing/fake_launcher.h"

// The process environment, passed on to the spawned child.
extern char** environ;

using namespace velmora;
using namespace velmora::processes;
using velmora::testing::ScriptedLauncher;

namespace {

// The state letter of /proc/<pid>/stat, '?' when unreadable.
char proc_state(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    text << in.rdbuf();
    const std::string stat = text.str();
    // The last ')' ends the command name, which may itself contain parentheses; the state letter
    // sits two characters later, e.g. "123 (sleep) S ..." gives 'S'.
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

char wait_state(pid_t pid, char want) {
    char state = '?';
    // Polls up to 200 times every 10 ms, about two seconds, and returns the last state seen.
    for (int i = 0; i < 200 && (state = proc_state(pid)) != want; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return state;
}

// A `sleep 30` of our own, killed and reaped at the end of the test if still there.
class SleepingChild : public ::testing::Test {
protected:
    void SetUp() override {
        char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
        ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
        ASSERT_GT(child, 0);
        // Wait until the exec has happened, so that /proc shows sleep itself.
        for (int i = 0; i < 200 && exe_of(child) == exe_of(::getpid()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void TearDown() override {
        // Tests that reap the child themselves set it to -1, so a reused pid is never killed here.
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    static std::string exe_of(pid_t pid) {
        char buffer[4096];
        const std::string link = "/proc/" + std::to_string(pid) + "/exe";
        // readlink does not add a terminating NUL, so the string is built from the returned
        // length.
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    pid_t child = -1;
    ScriptedLauncher launcher;
    std::unique_ptr<ProcessControl> control = os::make_process_control(launcher);
};

}  // namespace

TEST_F(SleepingChild, DetailsSuspendAndStop) {
    const Result<Json> found = control->details(child);
    ASSERT_TRUE(found) << found.error().text;
    const Json& details = *found;
    EXPECT_EQ(details.value("PID", 0LL), child);
    EXPECT_EQ(details.value("Name", ""), "sleep");
    const std::string path = details.value("Path", "");
    EXPECT_EQ(path, exe_of(child));
    EXPECT_NE(path.find("sleep"), std::string::npos) << path;  // sleep or a multi-call binary holding it
    EXPECT_EQ(details.value("Threads", 0), 1);
    EXPECT_EQ(details.value("Publisher", ""), "-");
    EXPECT_EQ(details.value("Signature", ""), "-");
    EXPECT_TRUE(std::regex_match(details.value("Runtime", ""), std::regex(R"(\d+d \d+h \d+m)")))
        << details.value("Runtime", "");

    EXPECT_EQ(control->suspend(child), SuspendResult::done);
    // 'T' is the stopped state that suspension must produce.
    EXPECT_EQ(wait_state(child, 'T'), 'T');

    const StopResult stopped = control->stop(child);
    EXPECT_TRUE(stopped.ok) << stopped.message;
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Already reaped here, so TearDown must not kill or wait again.
    child = -1;
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(launcher.call_count(), 0u);  // signals only, no program started
}

TEST_F(SleepingChild, EndedProcessGivesFailures) {
    // The pid is kept because child is cleared once the process has been reaped.
    const pid_t gone = child;
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    child = -1;

    const StopResult stopped = control->stop(gone);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.message, "No such process");
    EXPECT_EQ(control->suspend(gone), SuspendResult::open_denied);
    const Result<Json> details = control->details(gone);
    ASSERT_FALSE(details);
    EXPECT_EQ(details.error().kind, ErrorKind::gone_or_denied);
    // Zero, a negative pid and 2^40 must all be refused with the same error kind as a vanished
    // process.
    for (const long long outside : {0LL, -1LL, 1LL << 40}) {
        SCOPED_TRACE(outside);
        const Result<Json> refused = control->details(outside);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().kind, ErrorKind::gone_or_denied);
    }
}

TEST(LinuxProcessControl, RevealOpensTheParentFolderWithoutWaiting) {
    ScriptedLauncher launcher;
    auto control = os::make_process_control(launcher);
    control->reveal_in_folder("/usr/lib/some app/tool");
    ASSERT_EQ(launcher.call_count(), 1u);
    const auto call = launcher.calls()[0];
    EXPECT_TRUE(call.popen);
    // The parent folder is passed as one argument, keeping its space.
    EXPECT_EQ(call.args, (std::vector<std::string>{"xdg-open", "/usr/lib/some app"}));

    // Nothing to open, and a relative path could read as an option.
    control->reveal_in_folder("");
    // A relative path must start no program at all.
    control->reveal_in_folder("-x/tool");
    EXPECT_EQ(launcher.call_count(), 1u);

    ScriptedLauncher missing;
    missing.when("xdg-open").launch_error = true;
    // A failed launch must not throw out of reveal_in_folder.
    EXPECT_NO_THROW(os::make_process_control(missing)->reveal_in_folder("/usr/bin/env"));
}
