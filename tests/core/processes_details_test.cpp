/*
 * Tests the process helpers through a ScriptedLauncher, which records each call and answers it
 * with a scripted RunResult, a timeout or a launch error chosen per program name. The details path
 * goes from details_command, which wraps details_script in a fixed powershell call, through
 * details_by_script, which runs it and hands the output to parse_details. Further tests cover
 * runtime formatting, how taskkill's exit code and streams become a StopResult, and
 * start_detached.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/processes/process_control.h"
#include "core/processes/process_details.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::processes;
using velmora::testing::ScriptedLauncher;

// The pid is formatted as an integer into the script, which is the sole argument after the fixed
// powershell prefix.
TEST(ProcessDetailsScript, CommandCarriesTheIntegerPidAndGuardedSteps) {
    const std::vector<std::string> command = details_command(4321);
    ASSERT_EQ(command.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(command.begin(), command.end() - 1),
              (std::vector<std::string>{"powershell", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command"}));
    const std::string& script = command.back();
    EXPECT_EQ(script, details_script(4321));
    // rfind with position 0 only matches at the start, so this checks that the script begins with
    // the preference line.
    EXPECT_EQ(script.rfind("$ErrorActionPreference = 'SilentlyContinue'", 0), 0u);
    EXPECT_NE(script.find("Get-Process -Id 4321;"), std::string::npos);
    EXPECT_NE(script.find("\"d'd 'h'h 'm'm'\""), std::string::npos);
    EXPECT_NE(script.find("Test-Path -LiteralPath $path"), std::string::npos);
    EXPECT_NE(script.find("Get-AuthenticodeSignature"), std::string::npos);
    EXPECT_NE(script.find("MainModule.FileVersionInfo.CompanyName"), std::string::npos);
    EXPECT_NE(script.find("ConvertTo-Json -Compress"), std::string::npos);
    for (const char* key : {"PID =", "Name =", "Path =", "Publisher =", "Signature =", "Runtime =", "Threads ="}) {
        EXPECT_NE(script.find(key), std::string::npos) << key;
    }
    // Each read sits in its own try block.
    std::size_t tries = 0;
    // Counts every "try {" by restarting the search one past each hit.
    for (std::size_t at = script.find("try {"); at != std::string::npos; at = script.find("try {", at + 1)) ++tries;
    EXPECT_GE(tries, 5u);
}

// The leading UTF-8 BOM and trailing CRLF are dropped before parsing. Output that isn't a JSON
// object yields an empty object instead of an error.
TEST(ProcessDetailsScript, ParserKeepsOnlyObjects) {
    const Json object = parse_details(
        "\xEF\xBB\xBF{\"PID\":12,\"Name\":\"a\",\"Path\":\"C:\\\\a.exe\",\"Publisher\":\"X\",\"Signature\":\"Valid\","
        "\"Runtime\":\"0d 1h 2m\",\"Threads\":3}\r\n");
    EXPECT_EQ(object.value("PID", 0), 12);
    EXPECT_EQ(object.value("Path", ""), "C:\\a.exe");
    EXPECT_EQ(object.value("Runtime", ""), "0d 1h 2m");
    EXPECT_EQ(object.value("Threads", 0), 3);
    for (const char* output : {"", "  \r\n", "{\"PID\":", "not json", "[1,2]", "\"text\"", "12", "null"}) {
        SCOPED_TRACE(output);
        const Json parsed = parse_details(output);
        EXPECT_TRUE(parsed.is_object());
        EXPECT_TRUE(parsed.empty());
    }
}

TEST(ProcessDetailsScript, RunsThroughTheLauncherAndFailsToAnError) {
    ScriptedLauncher launcher;
    // times = 1 limits this answer to the first call, so the second call falls through to the
    // timeout rule below.
    launcher.when("powershell", {0, "{\"PID\":77,\"Name\":\"b\",\"Threads\":9}", ""}).times = 1;
    launcher.when("powershell").timeout = true;
    const Result<Json> found = details_by_script(launcher, 77);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->value("Threads", 0), 9);
    ASSERT_EQ(launcher.call_count(), 1u);
    const auto call = launcher.calls()[0];
    EXPECT_EQ(call.args, details_command(77));
    EXPECT_EQ(call.options.stdout_mode, StreamMode::capture);
    EXPECT_TRUE(call.options.text);
    EXPECT_EQ(call.options.timeout, DETAILS_TIMEOUT_S);

    const Result<Json> timed_out = details_by_script(launcher, 77);
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind, ErrorKind::os_error);

    // What each failing run gives instead of an object.
    struct Case {
        const char* name;
        RunResult result;
        bool launch_error;
        ErrorKind kind;
    } cases[] = {
        {"non-zero exit", {1, "{\"PID\":77}", "boom"}, false, ErrorKind::os_error},
        {"not started", {}, true, ErrorKind::os_error},
        {"no output: no such process", {0, " \r\n", ""}, false, ErrorKind::gone_or_denied},
        {"output that is no object", {0, "[1,2]", ""}, false, ErrorKind::bad_data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLauncher failing;
        failing.when("powershell", c.result).launch_error = c.launch_error;
        const Result<Json> details = details_by_script(failing, 77);
        ASSERT_FALSE(details);
        EXPECT_EQ(details.error().kind, c.kind);
    }
}

// Time is floored to whole minutes: 198959 s is 2 days, 3 hours, 15 minutes and 59 dropped
// seconds. Negative input is clamped to zero.
TEST(ProcessDetailsScript, RuntimeInDaysHoursMinutes) {
    EXPECT_EQ(format_runtime(0), "0d 0h 0m");
    EXPECT_EQ(format_runtime(59.9), "0d 0h 0m");
    EXPECT_EQ(format_runtime(2 * 86400 + 3 * 3600 + 15 * 60 + 59), "2d 3h 15m");
    EXPECT_EQ(format_runtime(23 * 3600 + 59 * 60), "0d 23h 59m");
    EXPECT_EQ(format_runtime(-30), "0d 0h 0m");
}

// Exit 0 is success with an empty message. Otherwise the message is the trimmed stderr if it isn't
// blank, then the trimmed stdout, then the fixed French fallback. Invalid UTF-8 becomes U+FFFD.
TEST(StopWithTaskkill, ArgumentsAndMessages) {
    struct Case {
        RunResult result;
        bool ok;
        const char* message;
    } cases[] = {
        {{0, "SUCCESS: sent", ""}, true, ""},
        {{1, "some output", "  ERROR: access is denied.\r\n"}, false, "ERROR: access is denied."},
        {{128, " \r\nthe output text\r\n", " \r\n"}, false, "the output text"},
        {{1, "", ""}, false, "Windows a refuse l'action."},
        {{1, "\t\n", "\r\n"}, false, "Windows a refuse l'action."},
        {{1, "", "bad \xff byte"}, false, "bad \xEF\xBF\xBD byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScriptedLauncher launcher;
        launcher.when("taskkill", c.result);
        const StopResult result = stop_with_taskkill(launcher, 4242);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.message, c.message);
        ASSERT_EQ(launcher.call_count(), 1u);
        const auto call = launcher.calls()[0];
        EXPECT_EQ(call.args, (std::vector<std::string>{"taskkill", "/PID", "4242", "/F"}));
        EXPECT_FALSE(call.popen);
        EXPECT_EQ(call.options.stdout_mode, StreamMode::capture);
        EXPECT_EQ(call.options.stderr_mode, StreamMode::capture);
        EXPECT_TRUE(call.options.text);
    }
    // A taskkill that can't start gives the same fallback message as a blank failure.
    ScriptedLauncher missing;
    missing.when("taskkill").launch_error = true;
    const StopResult not_started = stop_with_taskkill(missing, 1);
    EXPECT_FALSE(not_started.ok);
    EXPECT_EQ(not_started.message, "Windows a refuse l'action.");
}

// start_detached uses the popen path, which starts the program without waiting for it. It passes
// the arguments unchanged and swallows a launch error instead of throwing.
TEST(StartDetached, StartsWithoutWaitingAndIgnoresAFailedStart) {
    ScriptedLauncher launcher;
    start_detached(launcher, {"xdg-open", "/tmp"});
    ASSERT_EQ(launcher.call_count(), 1u);
    EXPECT_TRUE(launcher.calls()[0].popen);
    EXPECT_EQ(launcher.calls()[0].args, (std::vector<std::string>{"xdg-open", "/tmp"}));
    ScriptedLauncher missing;
    missing.when("xdg-open").launch_error = true;
    EXPECT_NO_THROW(start_detached(missing, {"xdg-open", "/tmp"}));
}
