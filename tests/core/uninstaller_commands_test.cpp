// Uninstall commands: Windows' splitting rules, variables, the C run-time join,
// the refusals, the program check, the scripts and their exit codes.
#include <gtest/gtest.h>

#include <random>

#include "core/app/platform.h"
#include "core/uninstaller/commands.h"
#include "core/uninstaller/inventory.h"
#include "testing/command_line_cases.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"
#include "testing/ps_literal.h"

using namespace velmora;
using namespace velmora::uninstaller;
using velmora::testing::FakeEnvironment;
using velmora::testing::ScriptedLauncher;
using velmora::testing::SPLIT_CASES;
using velmora::testing::SplitCase;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

using Args = std::vector<std::string>;

// SPLIT_CASES is a shared table; each command line must split into exactly its listed arguments.
TEST(UninstallerSplitter, FollowsTheWindowsRules) {
    for (const SplitCase& c : SPLIT_CASES) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(split_windows_command_line(c.line), c.args);
    }
}

// Joining and then splitting must give the same list back, for hand-picked arguments and for
// random ones.
TEST(UninstallerSplitter, JoinThenSplitGivesTheArgumentsBack) {
    // Hard cases: an empty argument, spaces, a trailing backslash, an embedded quote, a lone
    // backslash, backslashes before a quote, a tab, an argument that is itself a quoted space, and
    // non-ASCII text.
    const Args fixed[] = {
        {""},           {"a b"},    {R"(C:\Program Files\)"},
        {R"(a"b)"},     {R"(\)"},   {R"(\\")"},
        {"tab\there"},  {R"(" ")"}, {R"(/D=C:\Program Files\App)", "/S", ""},
        {"L’Île", "é"},
    };
    for (const Args& args : fixed) {
        SCOPED_TRACE(join_windows_arguments(args));
        // A program name is put first so every joined argument is parsed as an argument; it is
        // erased after splitting.
        Args split = split_windows_command_line("prog " + join_windows_arguments(args));
        split.erase(split.begin());
        EXPECT_EQ(split, args);
    }
    // Random arguments over the characters that matter.
    std::mt19937 random(22);
    // Nine bytes: a, b, space, backslash, quote, tab, slash, and the two bytes of é, which can be
    // picked singly, so arguments may hold half of é and must still come back byte for byte.
    const std::string alphabet = "ab \\\"\t/é";
    for (int round = 0; round < 2000; ++round) {
        // One to four arguments of zero to six bytes each, so empty arguments are frequent.
        Args args(1 + random() % 4);
        for (std::string& arg : args) {
            const std::size_t length = random() % 7;
            for (std::size_t i = 0; i < length; ++i) arg += alphabet[random() % alphabet.size()];
        }
        Args split = split_windows_command_line("prog " + join_windows_arguments(args));
        split.erase(split.begin());
        // ASSERT stops at the first mismatch and prints the joined line that failed.
        ASSERT_EQ(split, args) << join_windows_arguments(args);
    }
}

// Only arguments with a space or nothing in them are quoted. A trailing backslash before the
// closing quote is doubled, "C:\Program Files\" becoming "C:\Program Files\\", so it is not read
// as escaping that quote; in a\"b the backslash is doubled and the quote escaped; a backslash not
// followed by a quote stays single.
TEST(UninstallerSplitter, JoinQuotesAndDoublesBackslashesBeforeQuotes) {
    EXPECT_EQ(join_windows_arguments({"/S", "a b", ""}), R"(/S "a b" "")");
    EXPECT_EQ(join_windows_arguments({R"(C:\Program Files\)"}), R"("C:\Program Files\\")");
    EXPECT_EQ(join_windows_arguments({R"(a\"b)"}), R"(a\\\"b)");
    EXPECT_EQ(join_windows_arguments({R"(a\b)"}), R"(a\b)");
}

// Names match whatever their case; an unknown name is left as written.
TEST(UninstallerSplitter, ExpandsVariablesWithoutRegardToCase) {
    FakeEnvironment env;
    env.vars = {{"ProgramFiles", R"(C:\Program Files)"}, {"A", "1"}, {"EMPTY", ""}};
    const std::pair<const char*, const char*> cases[] = {
        {R"(%ProgramFiles%\App\u.exe)", R"(C:\Program Files\App\u.exe)"},
        {R"(%PROGRAMFILES%\App\u.exe)", R"(C:\Program Files\App\u.exe)"},
        {R"(%programfiles%\App\u.exe)", R"(C:\Program Files\App\u.exe)"},
        {"%UNSET%", "%UNSET%"},
        {"%UNSET%A%", "%UNSET1"},  // the unknown name's closing % opens the next reference
        {"100%", "100%"},
        {"%%", "%%"},
        {"x%EMPTY%y", "xy"},
        {"%a%%A%", "11"},
    };
    // Traces: "%a%%A%" expands both references to 1, giving "11"; a defined but empty variable
    // removes its reference; "%%" names nothing and stays; a lone % in "100%" stays.
    for (const auto& [text, expanded] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(expand_environment_variables(text, env), expanded);
    }
}

// /i becomes /x only when the program is msiexec, with or without folder, extension or capitals,
// and only when the switch stands alone or runs straight into a brace; "/iagree" and another
// program's /i{1234} are untouched. Surrounding spaces are dropped.
TEST(UninstallerCommand, RewritesTheInstallSwitchOfWindowsInstallerOnly) {
    FakeEnvironment env;
    const SplitCase cases[] = {
        {"MsiExec.exe /I{1234}", {"MsiExec.exe", "/x{1234}"}},
        {"msiexec /i", {"msiexec", "/x"}},
        {"msiexec /I {1234}", {"msiexec", "/x", "{1234}"}},
        {"msiexec /iagree /qn", {"msiexec", "/iagree", "/qn"}},
        {R"(C:\Windows\System32\MSIEXEC.EXE /i{A})", {R"(C:\Windows\System32\MSIEXEC.EXE)", "/x{A}"}},
        {"unins000.exe /i{1234}", {"unins000.exe", "/i{1234}"}},
        {"  msiexec.exe /I{9}  ", {"msiexec.exe", "/x{9}"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(split_command(c.line, env), c.args);
    }
}

// cmd, powershell and pwsh.exe, wscript.exe and cscript.exe are refused with SCRIPTED_UNINSTALLER,
// in any case and with a folder; an empty or blank command, one that expands to nothing, or an
// empty quoted program give NO_COMMAND.
TEST(UninstallerCommand, RefusesScriptHostsAndEmptyCommands) {
    FakeEnvironment env;
    env.vars = {{"NOTHING", ""}};
    const std::pair<const char*, const char*> refused[] = {
        {"cmd /c uninstall.bat", SCRIPTED_UNINSTALLER},
        {R"(C:\Windows\System32\cmd.exe /c x)", SCRIPTED_UNINSTALLER},
        {"pwsh.exe -File x", SCRIPTED_UNINSTALLER},
        {"POWERSHELL -File x", SCRIPTED_UNINSTALLER},
        {"powershell.exe -File x", SCRIPTED_UNINSTALLER},
        {"wscript.exe u.vbs", SCRIPTED_UNINSTALLER},
        {"cscript.exe u.vbs", SCRIPTED_UNINSTALLER},
        {"", NO_COMMAND},
        {"   ", NO_COMMAND},
        {"%NOTHING%", NO_COMMAND},
        {R"("" /S)", NO_COMMAND},
    };
    for (const auto& [command, message] : refused) {
        SCOPED_TRACE(command);
        try {
            // Returning without a throw reaches ADD_FAILURE; any exception other than CommandError
            // escapes and fails the test.
            split_command(command, env);
            ADD_FAILURE() << "not refused";
        } catch (const CommandError& e) {
            // The messages are C-string constants, so the text is compared, not the pointers.
            EXPECT_STREQ(e.what(), message);
        }
    }
    // The bare names pwsh, wscript and cscript without .exe are expected to pass.
    for (const char* allowed : {"pwsh -File x", "wscript u.vbs", "cscript u.vbs"}) {
        SCOPED_TRACE(allowed);
        EXPECT_NO_THROW(split_command(allowed, env));
    }
}

TEST(UninstallerCommand, NetworkAndDevicePathsAreRecognised) {
    for (const char* remote :
         {R"(\\host\share\u.exe)", R"(\\?\C:\u.exe)", R"(\\.\pipe\x)", "//host/share", " \\\\h\\s"})
        EXPECT_TRUE(is_remote_or_device_path(remote)) << remote;
    for (const char* local : {R"(C:\u.exe)", "/usr/bin/x", R"(\x)", "u.exe", ""})
        EXPECT_FALSE(is_remote_or_device_path(local)) << local;
}

// A machine: a system folder holding MsiExec.exe and an installed uninstaller.
struct UninstallerMachine : ::testing::Test {
    TempDir dir;
    FakeEnvironment env;
    ScriptedLauncher launcher;
    // The system folder holds an empty MsiExec.exe, which is enough for the program check.
    std::filesystem::path system = dir / "System32";
    // From UTF-8: a narrow literal would be read in the ANSI code page on Windows.
    std::filesystem::path program = dir.path() / path_from_utf8("L’Île") / "unins000.exe";

    // Every file only needs to exist, so all are written empty.
    void SetUp() override {
        std::filesystem::create_directories(system);
        write_text(system / "MsiExec.exe", "");
        std::filesystem::create_directories(program.parent_path());
        write_text(program, "");
        // APPDIR lets a test refer to the program's folder through a variable.
        env.vars["APPDIR"] = path_to_utf8(program.parent_path());
    }
    ProgramRecord record(const std::string& command) {
        ProgramRecord r;
        r.name = "Tool";
        r.kind = KIND_DESKTOP;
        r.scope = SCOPE_USER;
        r.command = command;
        return r;
    }
    // Quoted so the path stays one argument even if the temporary folder holds spaces.
    std::string quoted(const std::filesystem::path& p) { return "\"" + path_to_utf8(p) + "\""; }
};

// The uninstaller starts through one PowerShell call whose script holds four literals: "Stop" for
// the error preference, the full program path, its folder as working directory, and the parameters
// joined again. /D="C:\Program Files\X" splits into one argument and rejoins with the quote around
// the whole of it.
TEST_F(UninstallerMachine, StartsTheUninstallerElevatedByFullPathWithItsFolder) {
    launcher.when("powershell.exe", {0, "", ""});
    EXPECT_EQ(
        uninstall_classic(record(quoted(program) + " /SILENT /D=\"C:\\Program Files\\X\""), launcher, env, system, {}),
        0);
    ASSERT_EQ(launcher.call_count(), 1u);
    const auto call = launcher.calls().front();
    ASSERT_EQ(call.args.size(), 4u);
    EXPECT_EQ(Args(call.args.begin(), call.args.begin() + 3), (Args{"powershell.exe", "-NoProfile", "-Command"}));
    const auto literals = velmora::testing::ps_literals(call.args[3]);
    // The program, its folder and the parameters, each one literal, the typographic quote doubled inside.
    ASSERT_EQ(literals.size(), 4u);
    EXPECT_EQ(literals[0].value, "Stop");
    EXPECT_EQ(literals[1].value, path_to_utf8(program));
    EXPECT_EQ(literals[2].value, path_to_utf8(program.parent_path()));
    EXPECT_EQ(literals[3].value, R"(/SILENT "/D=C:\Program Files\X")");
    // The typographic apostrophe in the folder name is doubled inside the literal, as a straight
    // quote would be.
    EXPECT_NE(call.args[3].find("L’’Île"), std::string::npos);
    EXPECT_EQ(call.args[3],
              classic_uninstall_script(program, program.parent_path(), R"(/SILENT "/D=C:\Program Files\X")"));
    // The run has no time limit, unlike the Store and update queries.
    EXPECT_FALSE(call.options.timeout.has_value());
    EXPECT_EQ(call.options.stderr_mode, StreamMode::capture);
}

// -ArgumentList is added only when there are parameters; the straight quote in the package name is
// doubled. The Store query leaves out frameworks, non-removable and resource packages and emits
// five fields as compact JSON.
TEST_F(UninstallerMachine, ScriptsAreExact) {
    EXPECT_EQ(classic_uninstall_script("C:\\A\\u.exe", "C:\\A", ""),
              "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$ErrorActionPreference='Stop'; try { $p=Start-Process "
              "-FilePath 'C:\\A\\u.exe' -WorkingDirectory 'C:\\A' -Verb RunAs -Wait -PassThru; exit $p.ExitCode } "
              "catch { Write-Error $_; exit 1 }");
    EXPECT_EQ(classic_uninstall_script("C:\\A\\u.exe", "C:\\A", "/S"),
              "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$ErrorActionPreference='Stop'; try { $p=Start-Process "
              "-FilePath 'C:\\A\\u.exe' -WorkingDirectory 'C:\\A' -Verb RunAs -Wait -PassThru -ArgumentList '/S'; "
              "exit $p.ExitCode } catch { Write-Error $_; exit 1 }");
    EXPECT_EQ(remove_appx_script("Pkg'Name_1.0"),
              "[Console]::OutputEncoding=[Text.Encoding]::UTF8;$ErrorActionPreference='Stop'; Remove-AppxPackage "
              "-Package 'Pkg''Name_1.0'");
    EXPECT_EQ(store_inventory_script(),
              "[Console]::OutputEncoding=[Text.Encoding]::UTF8;Get-AppxPackage | Where-Object {-not $_.IsFramework "
              "-and -not $_.NonRemovable -and -not $_.IsResourcePackage} | Select-Object "
              "Name,Version,Publisher,PackageFullName,InstallLocation | ConvertTo-Json -Compress");
}

// Straight, typographic and reversed quotes, and a name built to close the literal and run another
// command, must each stay a single literal: two in the package script, four in the classic one.
TEST_F(UninstallerMachine, HostileValuesStayOneLiteral) {
    for (const std::string name : {"a'b", "a’b", "x‘; Remove-Item C:\\ -Recurse; ‘", "'", "‛‚"}) {
        SCOPED_TRACE(name);
        const auto appx = velmora::testing::ps_literals(remove_appx_script(name));
        ASSERT_EQ(appx.size(), 2u);
        EXPECT_EQ(appx[1].value, name);
        const auto classic =
            velmora::testing::ps_literals(classic_uninstall_script(path_from_utf8("C:\\" + name), "C:\\", name));
        ASSERT_EQ(classic.size(), 4u);
        EXPECT_EQ(classic[1].value, "C:\\" + name);
        EXPECT_EQ(classic[3].value, name);
    }
}

// A bare system name resolves to the system folder, which also becomes the working directory; /I
// is rewritten to /x.
TEST_F(UninstallerMachine, BareSystemNamesRunFromTheSystemFolder) {
    launcher.when("powershell.exe", {0, "", ""});
    uninstall_classic(record("MsiExec.exe /I{1234}"), launcher, env, system, {});
    // ".exe" is added to a name without extension (the test's file system may compare case).
    uninstall_classic(record("MsiExec /I{1234}"), launcher, env, system, {});
    ASSERT_EQ(launcher.call_count(), 2u);
    for (const auto& call : launcher.calls()) {
        const auto literals = velmora::testing::ps_literals(call.args[3]);
        ASSERT_EQ(literals.size(), 4u);
        EXPECT_EQ(std::filesystem::path(literals[1].value).filename(), "MsiExec.exe");
        EXPECT_EQ(literals[2].value, path_to_utf8(system));
        EXPECT_EQ(literals[3].value, "/x{1234}");
    }
}

// Each command is refused before any launch; call_count is checked after the loop to prove nothing
// started. A missing file, a bare name outside the system folder, a relative path with a folder, a
// network path and a folder all give COMMAND_NOT_RECOGNISED.
TEST_F(UninstallerMachine, UnrecognisedProgramsAreRefusedBeforeAnythingStarts) {
    const std::string missing = path_to_utf8(dir / "gone" / "u.exe");
    const std::pair<std::string, const char*> cases[] = {
        {"", NO_COMMAND},
        {"\"" + missing + "\" /S", COMMAND_NOT_RECOGNISED},
        {"unins000.exe /S", COMMAND_NOT_RECOGNISED},        // bare, not in the system folder
        {"sub\\unins000.exe", COMMAND_NOT_RECOGNISED},      // relative with a folder
        {R"(\\host\share\u.exe)", COMMAND_NOT_RECOGNISED},  // never on the network
        {"cmd /c del x", SCRIPTED_UNINSTALLER},
        {"\"" + path_to_utf8(program.parent_path()) + "\"", COMMAND_NOT_RECOGNISED},  // a folder
    };
    for (const auto& [command, message] : cases) {
        SCOPED_TRACE(command);
        try {
            uninstall_classic(record(command), launcher, env, system, {});
            ADD_FAILURE() << "not refused";
        } catch (const CommandError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_EQ(launcher.call_count(), 0u);
    // Variables are expanded before the check.
    launcher.when("powershell.exe", {0, "", ""});
    // The lower-case %appdir% expands, and the forward slash still finds the file.
    EXPECT_EQ(uninstall_classic(record(R"("%appdir%/unins000.exe")"), launcher, env, system, {}), 0);
}

// Exit codes 0, 3010 and 1641 are returned and the error text is ignored; any other code throws
// "Code N : " followed by the end of the error text. The error is 1500 x, é and 999 y; what is
// kept is é plus the 999 y, 1000 characters, with é kept whole.
TEST_F(UninstallerMachine, ExitCodesAndErrorTails) {
    const std::string long_error = std::string(1500, 'x') + "é" + std::string(999, 'y');
    const std::pair<int, int> successes[] = {{0, 0}, {3010, 3010}, {1641, 1641}};
    for (const auto& [code, returned] : successes) {
        ScriptedLauncher l;
        l.when("powershell.exe", {code, "", "ignored"});
        EXPECT_EQ(uninstall_classic(record(quoted(program)), l, env, system, {}), returned);
    }
    for (int code : {5, 1, 1602}) {
        ScriptedLauncher l;
        l.when("powershell.exe", {code, "", long_error});
        try {
            uninstall_classic(record(quoted(program)), l, env, system, {});
            ADD_FAILURE() << code;
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_EQ(text, "Code " + std::to_string(code) + " : " + "é" + std::string(999, 'y'));
        }
    }
}

// The package is passed by its full name, apostrophe included, as the second literal after "Stop".
TEST_F(UninstallerMachine, StorePackagesAreRemovedByTheirFullName) {
    ProgramRecord app;
    app.kind = KIND_APPX;
    app.name = "Game";
    app.package = "Maker.Game'One_1.0.0.0_x64__abc";
    launcher.when("powershell.exe", {0, "", ""});
    EXPECT_EQ(uninstall_appx(app, launcher, {}), 0);
    const auto literals = velmora::testing::ps_literals(launcher.calls().front().args[3]);
    ASSERT_EQ(literals.size(), 2u);
    EXPECT_EQ(literals[1].value, app.package);

    ScriptedLauncher failing;
    failing.when("powershell.exe", {1, "", std::string(2000, 'e') + "Deployment failed"});
    try {
        uninstall_appx(app, failing, {});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // 2000 bytes plus the closing text are cut to 1000 bytes that still hold "Deployment
        // failed", so the end of the error is what is kept.
        EXPECT_EQ(std::string(e.what()).size(), 1000u);
        EXPECT_NE(std::string(e.what()).find("Deployment failed"), std::string::npos);
    }
}

}  // namespace
