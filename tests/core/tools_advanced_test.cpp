/*
 * Tests the advanced tools table, how each tool command is turned into a launch plan, and how that
 * plan is started through a scripted launcher or a fake shell-open. The launch path runs in this
 * order: launch_plan classifies a command, start_launch_plan runs the plan and returns an empty
 * optional on success or a failure, and launch_failure_text with tool_launch_message turn that
 * failure into the text shown. The context menu tests pair write_classic_context_menu, which
 * returns an optional error string, with is_classic_context_menu_enabled reading the in-memory
 * registry back. The Explorer tests script tasklist answers and drive a fake clock, so that
 * restart_explorer's kill, poll and start steps can be checked call by call.
 */
#include <gtest/gtest.h>

#include "core/app/palette.h"
#include "core/registry/memory_registry.h"
#include "core/tools/advanced_tools.h"
#include "core/tools/context_menu.h"
#include "testing/fake_launcher.h"
#include "testing/fake_shell_open.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::FakeShellOpen;
using velmora::testing::ScriptedLauncher;

// The table must hold exactly 14 entries. The cases cover only some indices and check both titles,
// the command, and a colour that is either read from the palette by key or a fixed hex string.
TEST(AdvancedToolsTable, TitlesInBothLanguagesAndColours) {
    ASSERT_EQ(TOOLS.size(), 14u);
    Colors colors;
    struct Case {
        std::size_t index;
        const char* fr;
        const char* en;
        const char* command;
        std::string color;
    } cases[] = {
        {0, "Gestionnaire de périphériques", "Device Manager", "devmgmt.msc", colors["accent"]},
        {1, "Services", "Services", "services.msc", colors["line"]},
        {2, "Registre", "Registry Editor", "regedit.exe", colors["warn"]},
        {3, "PowerShell", "PowerShell", "powershell.exe", "#2563eb"},
        {5, "msconfig", "msconfig", "msconfig.exe", colors["good"]},
        {7, "Configuration IP", "IP Configuration", "__ip_config__", "#22d3ee"},
        {9, "Applications au démarrage", "Startup applications", "__startup_manager__", "#3b82f6"},
        {13, "Test Internet", "Internet speed test", "__speed_test__", "#8b5cf6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const ToolEntry& tool = TOOLS[c.index];
        EXPECT_EQ(tool_title(tool, "fr"), c.fr);
        EXPECT_EQ(tool_title(tool, "en"), c.en);
        EXPECT_STREQ(tool.command, c.command);
        EXPECT_EQ(tool_color(tool, colors), c.color);
    }
    // After the theme switch, colors["accent"] gives the light value, so tool_color has to look
    // the key up in colors on each call.
    colors.apply("light");
    EXPECT_EQ(tool_color(TOOLS[0], colors), colors["accent"]) << "palette colours follow the theme";
}

TEST(AdvancedToolsLaunchPlan, EachKindOfCommand) {
    struct Case {
        const char* command;
        LaunchPlan expected;
    } cases[] = {
        {"powershell.exe", {LaunchKind::console, "", {"cmd.exe", "/c", "start", "", "powershell.exe", "-NoExit"}}},
        {"PowerShell", {LaunchKind::console, "", {"cmd.exe", "/c", "start", "", "powershell.exe", "-NoExit"}}},
        {"services.msc", {LaunchKind::mmc, "", {"mmc.exe", "services.msc"}}},
        {"DiskMgmt.MSC", {LaunchKind::mmc, "", {"mmc.exe", "DiskMgmt.MSC"}}},
        {"regedit.exe", {LaunchKind::program, "", {"regedit.exe"}}},
        {"dxdiag.exe", {LaunchKind::program, "", {"dxdiag.exe"}}},
        {"__STARTUP_MANAGER__", {LaunchKind::own_window, "__startup_manager__", {}}},
        {"__Windows_Update__", {LaunchKind::own_window, "__windows_update__", {}}},
        {"__ip_config__", {LaunchKind::own_window, "__ip_config__", {}}},
        {"__not_a_window__", {LaunchKind::program, "", {"__not_a_window__"}}},
        {"powershell_ise.exe", {LaunchKind::program, "", {"powershell_ise.exe"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(launch_plan(c.command), c.expected);
    }
    // Ties the table to launch_plan: an entry maps to own_window exactly when its command starts
    // with "__".
    for (const ToolEntry& tool : TOOLS) {
        SCOPED_TRACE(tool.command);
        const bool own = std::string_view(tool.command).substr(0, 2) == "__";
        EXPECT_EQ(launch_plan(tool.command).kind == LaunchKind::own_window, own);
    }
}

// A console plan goes to the launcher as "cmd.exe /c start" with an empty title argument. It is
// waited for, with stdout discarded and a timeout set. mmc and plain programs go to the shell-open
// call instead, so that they can ask for elevation.
TEST(AdvancedToolsStart, ConsoleThroughTheLauncherProgramsThroughTheShell) {
    ScriptedLauncher launcher;
    FakeShellOpen shell;
    EXPECT_FALSE(start_launch_plan(launch_plan("powershell.exe"), launcher, shell));
    ASSERT_EQ(launcher.call_count(), 1u);
    const auto call = launcher.calls().front();
    EXPECT_EQ(call.args, (std::vector<std::string>{"cmd.exe", "/c", "start", "", "powershell.exe", "-NoExit"}));
    EXPECT_FALSE(call.popen) << "cmd.exe is waited for: a dropped running child would take the console with it";
    EXPECT_EQ(call.options.stdout_mode, StreamMode::discard);
    EXPECT_TRUE(call.options.timeout.has_value());
    EXPECT_TRUE(shell.requests().empty());

    EXPECT_FALSE(start_launch_plan(launch_plan("services.msc"), launcher, shell));
    EXPECT_FALSE(start_launch_plan(launch_plan("regedit.exe"), launcher, shell));
    const auto requests = shell.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].file, "mmc.exe");
    EXPECT_EQ(requests[0].arguments, std::vector<std::string>{"services.msc"});
    EXPECT_EQ(requests[1].file, "regedit.exe");
    EXPECT_TRUE(requests[1].arguments.empty());
    EXPECT_EQ(launcher.call_count(), 1u) << "elevated programs never go through CreateProcess";
}

// A shell error's own text is kept as the reason, even inside the English message. A cancelled
// elevation (code 1223) is reported like any other failure. A launcher error surfaces as the
// launcher's text.
TEST(AdvancedToolsStart, FailuresGiveTheLaunchErrorWithTheReason) {
    ScriptedLauncher launcher;
    launcher.when("cmd.exe").launch_error = true;
    FakeShellOpen shell;
    shell.fail("mmc.exe", {ShellOpenError::Code::failed, 2, "Le fichier spécifié est introuvable."});
    shell.fail("regedit.exe", {ShellOpenError::Code::cancelled, 1223, "L’opération a été annulée par l’utilisateur."});

    auto services = start_launch_plan(launch_plan("services.msc"), launcher, shell);
    ASSERT_TRUE(services);
    EXPECT_EQ(tool_launch_message("fr", "Services", launch_failure_text("fr", *services)),
              "Impossible de lancer Services.\n\nLe fichier spécifié est introuvable.");

    auto declined = start_launch_plan(launch_plan("regedit.exe"), launcher, shell);
    ASSERT_TRUE(declined) << "a declined elevation prompt is not a start";
    EXPECT_EQ(tool_launch_message("en", "Registry Editor", launch_failure_text("en", *declined)),
              "Unable to launch Registry Editor.\n\nL’opération a été annulée par l’utilisateur.");

    auto console = start_launch_plan(launch_plan("powershell.exe"), launcher, shell);
    ASSERT_TRUE(console);
    EXPECT_EQ(console->text, "scripted launch error");
}

// With shell.windows false, every plan that is not own_window fails with windows_only set before
// the launcher or the shell is touched.
TEST(AdvancedToolsStart, OffWindowsNothingStarts) {
    ScriptedLauncher launcher;
    FakeShellOpen shell;
    shell.windows = false;
    for (const ToolEntry& tool : TOOLS) {
        const LaunchPlan plan = launch_plan(tool.command);
        if (plan.kind == LaunchKind::own_window) continue;
        SCOPED_TRACE(tool.command);
        auto failure = start_launch_plan(plan, launcher, shell);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(failure->windows_only);
        EXPECT_EQ(launch_failure_text("fr", *failure), "Disponible uniquement sous Windows.");
    }
    EXPECT_EQ(launcher.call_count(), 0u);
    EXPECT_TRUE(shell.requests().empty());
    EXPECT_EQ(tool_launch_message("en", "dxdiag", "Available on Windows only."),
              "Unable to launch dxdiag.\n\nAvailable on Windows only.");
}

namespace {

// True only when the key opens in the current-user hive with the own view.
bool key_exists(MemoryRegistry& registry, const char* path) {
    return registry.open_key(RegistryHive::current_user, path, RegistryView::own).has_value();
}

}  // namespace

// Success is an empty optional. Switching on writes the in-process server key with an empty REG_SZ
// default, and switching off removes both that key and its class key. Both directions can be
// repeated. The state is read only from whether the server key opens.
TEST(ContextMenuSwitch, OnOffAndForeignKeys) {
    MemoryRegistry registry;
    EXPECT_FALSE(is_classic_context_menu_enabled(registry)) << "no key: the modern menu";
    EXPECT_FALSE(write_classic_context_menu(registry, false)) << "removing keys that are not there succeeds";

    EXPECT_FALSE(write_classic_context_menu(registry, true));
    EXPECT_TRUE(is_classic_context_menu_enabled(registry));
    auto value = read_registry_value(registry, RegistryHive::current_user, CLASSIC_CONTEXT_MENU_INPROC_KEY, "",
                                     RegistryView::own);
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, RegistryValue::string("")) << "an empty default value of type REG_SZ";
    EXPECT_FALSE(write_classic_context_menu(registry, true)) << "switching on twice is fine";

    EXPECT_FALSE(write_classic_context_menu(registry, false));
    EXPECT_FALSE(is_classic_context_menu_enabled(registry));
    EXPECT_FALSE(key_exists(registry, CLASSIC_CONTEXT_MENU_KEY)) << "the class key goes as well";

    // Another program's empty server key counts as on.
    MemoryRegistry foreign;
    ASSERT_TRUE(foreign.create_key(RegistryHive::current_user, CLASSIC_CONTEXT_MENU_INPROC_KEY, RegistryView::own));
    EXPECT_TRUE(is_classic_context_menu_enabled(foreign));

    // A key that refuses to open reads as off.
    MemoryRegistry denied;
    // Denying access makes opening the key fail, and a failed open reads the same as a missing
    // key.
    denied.deny(RegistryHive::current_user, CLASSIC_CONTEXT_MENU_INPROC_KEY);
    EXPECT_FALSE(is_classic_context_menu_enabled(denied));
}

// The server key is removed first. Deleting the class key then fails while a foreign subkey is
// below it, so the switch ends half done: the error names "access denied" and the foreign subkey
// is left in place.
TEST(ContextMenuSwitch, ClassKeyWithOtherSubkeysIsAnError) {
    MemoryRegistry registry;
    ASSERT_FALSE(write_classic_context_menu(registry, true));
    const std::string other = std::string(CLASSIC_CONTEXT_MENU_KEY) + "\\Other";
    ASSERT_TRUE(registry.create_key(RegistryHive::current_user, other, RegistryView::own));
    auto error = write_classic_context_menu(registry, false);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("access denied"), std::string::npos) << *error;
    EXPECT_FALSE(is_classic_context_menu_enabled(registry)) << "the server key was deleted before the failure";
    EXPECT_TRUE(key_exists(registry, other.c_str())) << "the other subkey stays";
}

// When a session id is known, both commands filter on it, and with nullopt the kill has no session
// filter. explorer_listed looks for explorer.exe in the CSV row without regard to case or the
// thousands separator. Both localized "no tasks" lines and empty output count as not listed.
TEST(ContextMenuExplorer, CommandsOfOurSessionOnly) {
    EXPECT_EQ(explorer_kill_command(3),
              (std::vector<std::string>{"taskkill", "/f", "/im", "explorer.exe", "/fi", "SESSION eq 3"}));
    EXPECT_EQ(explorer_kill_command(std::nullopt), (std::vector<std::string>{"taskkill", "/f", "/im", "explorer.exe"}));
    EXPECT_EQ(explorer_list_command(0), (std::vector<std::string>{"tasklist", "/fi", "IMAGENAME eq explorer.exe", "/fi",
                                                                  "SESSION eq 0", "/fo", "csv", "/nh"}));
    struct Case {
        const char* output;
        bool listed;
    } cases[] = {
        {"\"explorer.exe\",\"4312\",\"Console\",\"1\",\"98 716 K\"\r\n", true},
        {"\"EXPLORER.EXE\",\"4312\",\"Console\",\"1\",\"98,716 K\"\r\n", true},
        {"INFORMATIONS : aucune tâche en service ne correspond aux critères spécifiés.\r\n", false},
        {"INFO: No tasks are running which match the specified criteria.\r\n", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(explorer_listed(c.output), c.listed);
    }
}

namespace {

// A clock that only moves when the code sleeps.
struct FakeWaiting {
    // Starts at 100, so the time the code under test waited is clock - 100.
    double clock = 100;
    // Each requested sleep, in order; each one also advances clock by the same amount.
    std::vector<double> sleeps;
    // Both lambdas capture this, so this FakeWaiting must outlive the Waiting it returns.
    Waiting waiting() {
        return {[this] { return clock; },
                [this](double s) {
                    sleeps.push_back(s);
                    clock += s;
                }};
    }
};

// One CSV row in the form tasklist prints for a running explorer.exe.
const char* LISTED = "\"explorer.exe\",\"4312\",\"Console\",\"1\",\"98 716 K\"\r\n";

}  // namespace

// tasklist lists Explorer twice, then answers with the INFO line. The expected trace is one
// taskkill, three polls with a sleep after each listed answer (two sleeps), then a shell start of
// explorer.exe. Every command carries session 2, taken from the shell.
TEST(ContextMenuExplorer, RestartEndsWaitsThenStartsThroughTheShell) {
    ScriptedLauncher launcher;
    launcher.when("tasklist", {0, LISTED, ""}).times = 2;
    launcher.when("tasklist", {0, "INFO: No tasks are running which match the specified criteria.", ""});
    FakeShellOpen shell;
    shell.session = 2;
    FakeWaiting clock;
    EXPECT_FALSE(restart_explorer(launcher, shell, clock.waiting()));

    const auto calls = launcher.calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].args, explorer_kill_command(2));
    EXPECT_EQ(calls[0].options.stdout_mode, StreamMode::discard);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(calls[i].args, explorer_list_command(2));
    EXPECT_EQ(clock.sleeps.size(), 2u);
    const auto requests = shell.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].file, "explorer.exe");
    EXPECT_TRUE(requests[0].arguments.empty());
}

// If Explorer never leaves the list, the poll stops after at least EXPLORER_END_WAIT and at most
// one poll interval more, and Explorer is still started without an error. A launch error from
// taskkill is returned and nothing is started. A taskkill exit code of 128 is ignored, and a
// failure to start Explorer returns the shell's text.
TEST(ContextMenuExplorer, WaitIsBoundedAndFailuresAreReported) {
    {
        ScriptedLauncher launcher;
        launcher.when("tasklist", {0, LISTED, ""});  // never goes away
        FakeShellOpen shell;
        FakeWaiting clock;
        EXPECT_FALSE(restart_explorer(launcher, shell, clock.waiting()));
        EXPECT_LE(clock.clock - 100, EXPLORER_END_WAIT + EXPLORER_POLL);
        EXPECT_GE(clock.clock - 100, EXPLORER_END_WAIT);
        EXPECT_EQ(shell.requests().size(), 1u) << "Explorer is started again after the wait";
    }
    {
        ScriptedLauncher launcher;
        launcher.when("taskkill").launch_error = true;
        FakeShellOpen shell;
        FakeWaiting clock;
        auto error = restart_explorer(launcher, shell, clock.waiting());
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, "scripted launch error");
        EXPECT_TRUE(shell.requests().empty()) << "nothing started when the old one could not be ended";
    }
    {
        ScriptedLauncher launcher;
        launcher.when("taskkill", {128, "", ""});  // its exit code is not examined
        FakeShellOpen shell;
        shell.fail("explorer.exe", {ShellOpenError::Code::failed, 2, "introuvable"});
        FakeWaiting clock;
        auto error = restart_explorer(launcher, shell, clock.waiting());
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, "introuvable");
    }
}
