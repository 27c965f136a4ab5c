/*
 * Tests the Windows Update check: the exact PowerShell command that counts pending, non-hidden
 * updates, how a finished run is turned into a French message, and how search_windows_update
 * starts that command through a launcher. A ScriptedLauncher answers calls to powershell.exe with
 * a scripted result, a time-out, a launch error, or a wait until a CancelToken fires, and records
 * each call with its options. parse_windows_update always feeds windows_update_message here, so
 * each message check covers the parsing as well.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/app/launcher.h"
#include "core/tools/windows_update.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::ScriptedLauncher;

// The script is compared character for character, so any change to the PowerShell text in
// windows_update_command must be made here too; it sets UTF-8 output and reduces the search to one
// compact JSON object holding Count, the form the parse cases below feed in.
TEST(WindowsUpdateScript, CommandLineAndExactScript) {
    const auto command = windows_update_command();
    // Four fixed arguments, then the whole script as the single argument after -Command.
    ASSERT_EQ(command.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(command.begin(), command.begin() + 4),
              (std::vector<std::string>{"powershell.exe", "-NoProfile", "-NonInteractive", "-Command"}));
    EXPECT_EQ(command[4],
              "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8;"
              "$ErrorActionPreference='Stop';$session=New-Object -ComObject Microsoft.Update.Session;"
              "$searcher=$session.CreateUpdateSearcher();$result=$searcher.Search(\"IsInstalled=0 and IsHidden=0\");"
              "[PSCustomObject]@{Count=$result.Updates.Count}|ConvertTo-Json -Compress");
}

// Each RunResult is exit code, standard output, standard error. With exit 0, empty, blank, "{}" or
// a null Count all read as up to date; a nonzero exit shows the trimmed error text or a generic
// failure; output that is not a JSON object and a Count that is not a whole number give two
// distinct messages.
TEST(WindowsUpdateParse, MessagesOfEveryOutcome) {
    const std::string unavailable = "Vérification indisponible : ";
    struct Case {
        const char* name;
        RunResult run;
        std::string message;
    } cases[] = {
        {"nothing pending", {0, "{\"Count\":0}\r\n", ""}, "Windows est à jour."},
        {"three pending",
         {0, "{\"Count\":3}", ""},
         "3 mise(s) à jour disponible(s). Ouvrez Windows Update pour les consulter."},
        {"empty output", {0, "", ""}, "Windows est à jour."},
        {"blank output", {0, " \r\n", ""}, "Windows est à jour."},
        {"no Count", {0, "{}", ""}, "Windows est à jour."},
        {"null Count", {0, "{\"Count\":null}", ""}, "Windows est à jour."},
        {"byte order mark",
         {0, "\xEF\xBB\xBF{\"Count\":1}", ""},
         "1 mise(s) à jour disponible(s). Ouvrez Windows Update pour les consulter."},
        {"count as text",
         {0, "{\"Count\":\"12\"}", ""},
         "12 mise(s) à jour disponible(s). Ouvrez Windows Update pour les consulter."},
        {"count as a float",
         {0, "{\"Count\":2.0}", ""},
         "2 mise(s) à jour disponible(s). Ouvrez Windows Update pour les consulter."},
        {"failure without text", {1, "", ""}, unavailable + "La recherche Windows Update a échoué."},
        {"failure with blanks only", {1, "", " \r\n"}, unavailable + "La recherche Windows Update a échoué."},
        {"failure with its text",
         {1, "", "  Exception de HRESULT : 0x8024402C\r\n"},
         unavailable + "Exception de HRESULT : 0x8024402C"},
        {"output that is no JSON", {0, "Count: 3", ""}, unavailable + "réponse illisible de Windows Update."},
        {"a list", {0, "[1]", ""}, unavailable + "réponse illisible de Windows Update."},
        {"count that is no number", {0, "{\"Count\":[3]}", ""}, unavailable + "nombre de mises à jour illisible."},
        {"float count beyond any whole number",
         {0, "{\"Count\":1888888888888888888888888}", ""},
         unavailable + "nombre de mises à jour illisible."},
    };
    for (const Case& c : cases) {
        // All cases run in one test, so the trace names the case that fails.
        SCOPED_TRACE(c.name);
        // Example: "{\"Count\":2.0}" reads as 2 and "\"12\"" as 12, while
        // 1888888888888888888888888 fits no whole count and is reported as an unreadable number,
        // not as unreadable JSON.
        EXPECT_EQ(windows_update_message(parse_windows_update(c.run)), c.message);
    }
    // The same prefix that every failure case above carries.
    EXPECT_EQ(windows_update_unavailable("Disponible uniquement sous Windows."),
              "Vérification indisponible : Disponible uniquement sous Windows.");
}

TEST(WindowsUpdateSearch, RunsHiddenWithItsTimeoutAndReportsFailures) {
    ScriptedLauncher launcher;
    launcher.when("powershell.exe", {0, "{\"Count\":4}", ""}).times = 1;
    const CancelToken cancel = CancelToken::make();
    auto found = search_windows_update(launcher, cancel);
    EXPECT_EQ(found.count, 4);
    // calls() keeps each launch with its arguments and options, so the first call shows how the
    // search was started.
    const auto call = launcher.calls().front();
    EXPECT_EQ(call.args, windows_update_command());
    EXPECT_EQ(call.options.timeout, 35.0);
    // Output is captured for the parser and error text for the failure message.
    EXPECT_EQ(call.options.stdout_mode, StreamMode::capture);
    EXPECT_EQ(call.options.stderr_mode, StreamMode::capture);
    // The caller's token reaches the launch options, which is what lets the next test end the
    // search.
    EXPECT_TRUE(call.options.cancel.can_cancel()) << "the caller can end the search";

    // A time-out becomes a message rather than an exception.
    launcher.when("powershell.exe").timeout = true;
    EXPECT_EQ(windows_update_message(search_windows_update(launcher, cancel)),
              "Vérification indisponible : Windows Update n’a pas répondu en 35 s.");

    ScriptedLauncher missing;
    // The launcher's own error text is appended to the unavailable prefix.
    missing.when("powershell.exe").launch_error = true;
    EXPECT_EQ(windows_update_message(search_windows_update(missing, cancel)),
              "Vérification indisponible : scripted launch error");
}

// Unlike a time-out or a launch error, a cancel throws LaunchCancelled instead of producing a
// message.
TEST(WindowsUpdateSearch, CancelEndsTheSearchWithoutAResult) {
    ScriptedLauncher launcher;
    launcher.when("powershell.exe").until_cancelled = true;
    const CancelToken cancel = CancelToken::make();
    // The thread holds its own copy of the token; cancelling that copy ends the launch waiting on
    // the original.
    std::thread stopper([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel.cancel();
    });
    EXPECT_THROW(search_windows_update(launcher, cancel), LaunchCancelled);
    // Joined after the check; destroying a joinable std::thread would terminate the program.
    stopper.join();
}
