// The advanced tools on Linux: no Windows shell, the XDG autostart folders as
// the startup manager's folders, and a search that ends its child when stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/tools/context_menu.h"
#include "core/tools/startup_items.h"
#include "core/tools/windows_update.h"
#include "os/factory.h"
#include "os/registry_factory.h"
#include "os/shell_open_factory.h"
#include "os/startup_folders_factory.h"
#include "testing/fake_environment.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::FakeEnvironment;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;

// On Linux the shell reports that it is not Windows and has no session, and open refuses with
// windows_only instead of running the program.
TEST(AdvancedToolsLinuxShell, AnswersWindowsOnlyAndStartsNothing) {
    auto shell = os::make_shell_open();
    EXPECT_FALSE(shell->is_windows());
    EXPECT_FALSE(shell->session_id());
    auto error = shell->open("/bin/true", {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ShellOpenError::Code::windows_only);
}

// The registry made on Linux must report the classic menu as off, i.e. the modern menu.
TEST(ContextMenuLinux, TheStandInRegistryShowsTheModernMenu) {
    auto registry = os::make_system_registry();
    EXPECT_FALSE(is_classic_context_menu_enabled(*registry));
}

// Folder discovery follows the XDG base-directory variables, which are read again on each
// folders() call, so changing env.vars after construction takes effect.
TEST(StartupManagerXdg, FoldersFromTheEnvironment) {
    TempDir home, system_a, system_b;
    FakeEnvironment env;
    env.home_dir = home.path();
    auto folders = os::make_startup_folders(env);

    // Unset: ~/.config and /etc/xdg.
    auto places = folders->folders();
    // With neither variable set, the user's folder comes first and is editable, and the system
    // folder comes second and is read-only for this scope.
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].path, home.path() / ".config" / "autostart");
    EXPECT_EQ(places[0].scope, SCOPE_USER);
    EXPECT_TRUE(places[0].editable);
    EXPECT_EQ(places[1].path, std::filesystem::path("/etc/xdg/autostart"));
    EXPECT_EQ(places[1].scope, SCOPE_ALL_USERS);
    EXPECT_FALSE(places[1].editable);

    // Set: relative entries are ignored, repeated ones listed once.
    env.vars["XDG_CONFIG_HOME"] = path_to_utf8(home / "conf");
    // Five entries go in: a, a relative path, b, an empty entry between the two colons, and a
    // again. Only a and b survive, in first-seen order.
    env.vars["XDG_CONFIG_DIRS"] = path_to_utf8(system_a.path()) + ":relative/dir:" + path_to_utf8(system_b.path()) +
                                  "::" + path_to_utf8(system_a.path());
    places = folders->folders();
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[0].path, home / "conf" / "autostart");
    EXPECT_EQ(places[1].path, system_a / "autostart");
    EXPECT_EQ(places[2].path, system_b / "autostart");

    // Setting XDG_CONFIG_HOME back to a relative path must restore the default under the home
    // folder.
    env.vars["XDG_CONFIG_HOME"] = "not/absolute";
    EXPECT_EQ(folders->folders()[0].path, home.path() / ".config" / "autostart") << "a relative home is invalid";
}

TEST(StartupManagerXdg, ListsDesktopEntriesAndSwitchesThemByRenaming) {
    TempDir home, system;
    FakeEnvironment env;
    env.home_dir = home.path();
    env.vars["XDG_CONFIG_HOME"] = path_to_utf8(home / "config");
    env.vars["XDG_CONFIG_DIRS"] = path_to_utf8(system.path());
    const auto user = home / "config" / "autostart";
    write_text(user / "syncer.desktop", "[Desktop Entry]\nExec=syncer\n");
    write_text(user / "paused.desktop.disabled", "[Desktop Entry]\nExec=paused\n");
    write_text(user / "notes.txt", "not an entry");
    std::filesystem::create_directories(user / "folder.desktop");
    write_text(system / "autostart" / "agent.desktop", "[Desktop Entry]\nExec=agent\n");

    auto folders = os::make_startup_folders(env);
    // Only regular files ending in .desktop or .desktop.disabled are listed, in name order. The
    // text file and the folder named folder.desktop are skipped.
    EXPECT_EQ(folders->files(user), (std::vector<std::string>{"paused.desktop.disabled", "syncer.desktop"}));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(folders->files(home / "missing").empty());

    auto registry = os::make_system_registry();
    auto items = _startup_items(*registry, *folders);
    // Items come from the user folder first, then the system folders.
    ASSERT_EQ(items.size(), 3u);
    // A disabled entry keeps its .desktop part once .disabled is removed, while an enabled entry
    // loses its extension, and its command is the file's full path.
    EXPECT_EQ(items[0].name, "paused.desktop");
    EXPECT_FALSE(items[0].enabled);
    EXPECT_EQ(items[1].name, "syncer");
    EXPECT_EQ(items[1].command, path_to_utf8(user / "syncer.desktop"));
    EXPECT_EQ(items[2].name, "agent");
    EXPECT_EQ(items[2].scope, SCOPE_ALL_USERS);

    // Disabling renames the file to its .disabled name and keeps its content byte for byte.
    ASSERT_EQ(set_startup_enabled(*registry, *folders, items[1], false).kind, StartupSwitchResult::Kind::done);
    EXPECT_EQ(read_text(user / "syncer.desktop.disabled"), "[Desktop Entry]\nExec=syncer\n");
    ASSERT_EQ(set_startup_enabled(*registry, *folders, items[0], true).kind, StartupSwitchResult::Kind::done);
    EXPECT_TRUE(std::filesystem::exists(user / "paused.desktop"));
    // The system folder is not editable, so switching its entry asks for admin rights and leaves
    // the file where it was.
    EXPECT_EQ(set_startup_enabled(*registry, *folders, items[2], false).kind,
              StartupSwitchResult::Kind::admin_required);
    EXPECT_TRUE(std::filesystem::exists(system / "autostart" / "agent.desktop"));
}

TEST(WindowsUpdateLinuxSearch, ParsesARealChildAndACancelEndsIt) {
    auto launcher = os::make_launcher();
    // A default-constructed token, which nothing here ever cancels.
    const CancelToken idle;
    // The argument list replaces the real search command, so a shell that prints JSON stands in
    // for the search and its Count becomes the result.
    auto found = search_windows_update(*launcher, idle, {"/bin/sh", "-c", "printf '{\"Count\":2}'"});
    EXPECT_EQ(found.count, 2);

    // A search that would take 30 s ends as soon as it is stopped.
    const CancelToken cancel = CancelToken::make();
    // The token is copied into the thread, and cancelling that copy must reach the search still
    // running on this thread.
    std::thread stopper([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        cancel.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(search_windows_update(*launcher, cancel, {"/bin/sleep", "30"}), LaunchCancelled);
    stopper.join();
    // The child sleeps for 30 s, so finishing under 10 s shows it was ended rather than waited
    // for.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}
