/*
 * Tests the Windows process control object in two ways. The first test uses the real launcher:
 * suspend() is tried on identifiers that cannot be opened, then on a child this test starts. The
 * second test uses a scripted launcher that records every call, so it can check the exact argument
 * vectors behind stop, details and reveal, and whether each call went through popen.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "os/factory.h"
#include "os/process_control_factory.h"
#include "testing/fake_launcher.h"
#include "testing/test_child_win.h"

using namespace velmora;
using namespace velmora::processes;
using velmora::testing::ScriptedLauncher;

namespace {

// True only when ntdll is already loaded in this process and exports NtSuspendProcess; the skip
// below depends on it.
bool has_nt_suspend_process() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "NtSuspendProcess");
}

}  // namespace

TEST(WinProcessControl, SuspendsItsOwnChildAndRefusesAMissingProcess) {
    auto control = os::make_process_control(*os::make_launcher());
    // Identifiers are multiples of 4; this one is far above any real one.
    EXPECT_EQ(control->suspend(0x7ffffff0), SuspendResult::open_denied);
    // Pid 0 gets the same open_denied result as an identifier that no process holds.
    EXPECT_EQ(control->suspend(0), SuspendResult::open_denied);
    EXPECT_EQ(control->suspend(0x100000004LL), SuspendResult::open_denied);  // does not fit a DWORD

    // The refusal checks above run before this skip, so they are checked even where suspending
    // cannot work.
    if (!has_nt_suspend_process()) GTEST_SKIP() << "this Windows (Wine) has no NtSuspendProcess";
    auto launcher = os::make_launcher();
    LaunchOptions options;
    options.stdout_mode = StreamMode::discard;
    // The handle ends the child when it goes out of scope.
    auto child = launcher->popen_hidden({velmora::testing::test_child_program(), "sleep", "30000"}, options);
    ASSERT_GT(child->pid(), 0);
    EXPECT_EQ(control->suspend(child->pid()), SuspendResult::done);
    // poll() is false while the child has not ended, which shows that suspending did not terminate
    // it.
    EXPECT_FALSE(child->poll());  // suspended, not ended
    child->kill();
}

TEST(WinProcessControl, StopDetailsAndRevealGoThroughTheLauncher) {
    ScriptedLauncher launcher;
    // The scripted launcher answers by first argument: taskkill exits with 128 and writes an error
    // line, ended by CR LF, to stderr.
    launcher.when("taskkill", {128, "", "ERROR: The process \"4242\" not found.\r\n"});
    launcher.when("powershell", {0, "{\"PID\":4242,\"Threads\":5}", ""});
    auto control = os::make_process_control(launcher);

    const StopResult stopped = control->stop(4242);
    EXPECT_FALSE(stopped.ok);
    // The message is the stderr text with its trailing CR LF removed.
    EXPECT_EQ(stopped.message, "ERROR: The process \"4242\" not found.");
    const Result<Json> details = control->details(4242);
    ASSERT_TRUE(details);
    // details() parses the JSON that powershell printed, so the "Threads" field reads back as 5.
    EXPECT_EQ(details->value("Threads", 0), 5);
    control->reveal_in_folder("C:\\Program Files\\App\\app.exe");
    // An empty path makes no launcher call: four operations leave exactly three recorded calls,
    // the last being explorer.
    control->reveal_in_folder("");

    const auto calls = launcher.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"taskkill", "/PID", "4242", "/F"}));
    // The taskkill call is not a popen one, so its exit code and stderr can feed StopResult;
    // explorer at the end is started through popen.
    EXPECT_FALSE(calls[0].popen);
    EXPECT_EQ(calls[1].args[0], "powershell");
    EXPECT_NE(calls[1].args.back().find("Get-Process -Id 4242;"), std::string::npos);
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"explorer", "/select,", "C:\\Program Files\\App\\app.exe"}));
    EXPECT_TRUE(calls[2].popen);
}
