/*
 * Tests the Linux launcher. run_hidden runs an argument vector under LaunchOptions, which choose
 * capture or discard per stream, text decoding, working folder, time-out and cancel token.
 * check_output_hidden turns a non-zero status into CalledProcessError, and popen_hidden returns a
 * handle to a running child. The time-out and cancel tests have a shell write its own pid to a
 * temporary file and then exec a long sleep. They then check with kill(pid, 0) that the launcher
 * ended that process.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "os/factory.h"
#include "testing/fake_environment.h"

using namespace velmora;

namespace {
// Collects both output streams, so each test can check out and err.
LaunchOptions capture_both() {
    LaunchOptions o;
    o.stdout_mode = StreamMode::capture;
    o.stderr_mode = StreamMode::capture;
    return o;
}
// Signal 0 checks only that the process exists. An unreaped zombie still exists, so false means
// the child was both killed and reaped.
bool process_exists(long long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }
}  // namespace

TEST(LinuxLauncher, CapturesDecodesAndKeepsArgumentsIntact) {
    auto launcher = os::make_launcher();
    // "sh" becomes $0, and "a b" and the quoted argument reach the script as $1 and $2 unchanged.
    // printf prints each one followed by a bar, so a split or a lost quote would show.
    auto result = launcher->run_hidden(
        {"/bin/sh", "-c", "printf '%s|' \"$1\" \"$2\"; printf 'bad\\377\\n' >&2; exit 3", "sh", "a b", "it's \"q\""},
        capture_both());
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out, "a b|it's \"q\"|");
    // In text mode the invalid byte \377 becomes the replacement character U+FFFD, bytes EF BF BD,
    // while the newline is kept.
    EXPECT_EQ(result.err, "bad\xEF\xBF\xBD\n");
}

TEST(LinuxLauncher, NoConsoleWindowsSoNoHiddenFlags) {
    auto launcher = os::make_launcher();
    EXPECT_EQ(launcher->hidden_creation_flags(), 0u);
    // Flags are a Windows matter: whatever a caller passes, the program runs the same.
    LaunchOptions options = capture_both();
    // Any non-zero flag value is passed here; the program must still run and print normally.
    options.creation_flags = 0x08000000;
    EXPECT_EQ(launcher->run_hidden({"/bin/echo", "ran"}, options).out, "ran\n");
}

TEST(LinuxLauncher, RawBytesWhenNotText) {
    auto launcher = os::make_launcher();
    LaunchOptions o = capture_both();
    o.text = false;
    // With text off, the same byte that text mode replaces comes back unchanged.
    EXPECT_EQ(launcher->run_hidden({"/bin/sh", "-c", "printf '\\377'"}, o).out, "\xFF");
}

TEST(LinuxLauncher, WorkingFolderAndDiscard) {
    velmora::testing::TempDir dir;
    auto launcher = os::make_launcher();
    LaunchOptions o;
    o.stdout_mode = StreamMode::capture;
    o.stderr_mode = StreamMode::discard;
    o.cwd = dir.path().string();
    auto result = launcher->run_hidden({"/bin/sh", "-c", "pwd; echo noise >&2"}, o);
    EXPECT_EQ(result.out, dir.path().string() + "\n");
    // Discarded stderr is not collected, so the noise the script writes never appears in err.
    EXPECT_EQ(result.err, "");
}

TEST(LinuxLauncher, CheckOutputRaisesOnNonZeroStatus) {
    auto launcher = os::make_launcher();
    EXPECT_EQ(launcher->check_output_hidden({"/bin/echo", "hi"}, {}), "hi\n");
    try {
        // The output written before the failing exit travels on the exception.
        launcher->check_output_hidden({"/bin/sh", "-c", "echo partial; exit 2"}, {});
        FAIL() << "no error raised";
    } catch (const CalledProcessError& e) {
        EXPECT_EQ(e.exit_code, 2);
        EXPECT_EQ(e.out, "partial\n");
    }
    // A program that cannot be started raises LaunchError instead of returning a status.
    EXPECT_THROW(launcher->run_hidden({"/nonexistent/program"}, {}), LaunchError);
}

TEST(LinuxLauncher, TimeoutKillsTheChildAndRaises) {
    velmora::testing::TempDir dir;
    auto pid_file = dir / "pid";
    auto launcher = os::make_launcher();
    LaunchOptions o = capture_both();
    // The time-out is in seconds and may be fractional.
    o.timeout = 0.3;
    auto start = std::chrono::steady_clock::now();
    // exec keeps the pid of the shell, so the recorded pid is the sleeping child.
    EXPECT_THROW(launcher->run_hidden({"/bin/sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"}, o),
                 LaunchTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    long long pid = 0;
    std::ifstream(pid_file) >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(process_exists(pid)) << "the timed-out child is killed and reaped";
}

TEST(LinuxLauncher, TimeoutAlsoAppliesWhenTheChildClosesItsOutput) {
    auto launcher = os::make_launcher();
    LaunchOptions o;
    o.stdout_mode = StreamMode::discard;
    o.timeout = 0.3;
    // With stdout discarded and stderr left at its default, there is no captured output to read
    // until the end, so the time-out must also bound the wait for the exit itself.
    EXPECT_THROW(launcher->run_hidden({"/bin/sleep", "30"}, o), LaunchTimeout);
}

TEST(LinuxLauncher, PopenReturnsAtOnce) {
    auto launcher = os::make_launcher();
    auto child = launcher->popen_hidden({"/bin/sleep", "30"}, {});
    ASSERT_GT(child->pid(), 0);
    // poll is empty while the child runs. After kill it holds a status, so kill waits for the
    // exit.
    EXPECT_FALSE(child->poll().has_value());
    child->kill();
    EXPECT_TRUE(child->poll().has_value());
    EXPECT_FALSE(process_exists(child->pid()));
}

namespace {
// Sets `token` from another thread after `ms`, as a closing window does.
std::thread cancel_later(CancelToken token, int ms) {
    // The copy of the token shares its state with the caller's copy, so cancel() here is what
    // run_hidden sees through o.cancel.
    return std::thread([token, ms] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        token.cancel();
    });
}
}  // namespace

TEST(LinuxLauncher, CancelKillsTheChildAndRaises) {
    velmora::testing::TempDir dir;
    auto pid_file = dir / "pid";
    auto launcher = os::make_launcher();
    struct Case {
        const char* what;
        StreamMode out;
        std::optional<double> timeout;
    };
    // Captured output with a time-out, and discarded output without one (the
    // wait after the output closed must watch the token as well).
    const Case cases[] = {{"captured, time-out 30 s", StreamMode::capture, 30.0},
                          {"discarded, no time-out", StreamMode::discard, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the pid file first means a pid left by the earlier case cannot make this case
        // pass.
        std::filesystem::remove(pid_file);
        LaunchOptions o;
        o.stdout_mode = c.out;
        o.timeout = c.timeout;
        o.cancel = CancelToken::make();
        std::thread canceller = cancel_later(o.cancel, 300);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(launcher->run_hidden({"/bin/sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"}, o),
                     LaunchCancelled);
        canceller.join();
        // Five seconds is far below the 30-second sleep and time-out, so only the cancel can have
        // ended the run this quickly.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        long long pid = 0;
        std::ifstream(pid_file) >> pid;
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(process_exists(pid)) << "the cancelled child is killed and reaped";
    }
}

TEST(LinuxLauncher, CancelledTokenStartsNothingAndAnUnsetOneChangesNothing) {
    velmora::testing::TempDir dir;
    auto launcher = os::make_launcher();
    LaunchOptions o = capture_both();
    o.cancel = CancelToken::make();
    // A token that is made but never set lets the run complete normally.
    EXPECT_EQ(launcher->run_hidden({"/bin/echo", "hi"}, o).out, "hi\n");
    o.cancel.cancel();
    const std::string script = "echo started > '" + (dir / "started").string() + "'";
    EXPECT_THROW(launcher->run_hidden({"/bin/sh", "-c", script}, o), LaunchCancelled);
    EXPECT_THROW(launcher->popen_hidden({"/bin/sh", "-c", script}, o), LaunchCancelled);
    // The pause gives a child that was started by mistake time to write its file before the check
    // that the file is absent.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(dir / "started"));
}
