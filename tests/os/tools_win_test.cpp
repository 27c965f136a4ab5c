// The advanced tools on Windows (run under Wine in a throwaway prefix): the
// shell starts a program, the context-menu keys and the Run / DisabledStartup
// round trips go through the real registry, the Startup folders come from
// APPDATA and PROGRAMDATA, and a stopped search ends its child.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "core/registry/registry.h"
#include "core/tools/context_menu.h"
#include "core/tools/startup_items.h"
#include "core/tools/tool_kit.h"
#include "core/tools/windows_update.h"
#include "os/factory.h"
#include "os/registry_factory.h"
#include "os/shell_open_factory.h"
#include "os/startup_folders_factory.h"
#include "testing/fake_environment.h"
#include "testing/fake_startup_folders.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::FakeEnvironment;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

// The helper program is expected next to the test executable. The path is cut to the n characters
// GetModuleFileNameW reports as written.
std::filesystem::path child_program() {
    wchar_t self[MAX_PATH * 4];
    DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / L"velmora_test_child.exe";
}

// Polls up to 200 times at 50 ms, about 10 s in all. The error_code overload makes a failed check
// count as "not yet" instead of throwing.
bool wait_for_file(const std::filesystem::path& path) {
    for (int i = 0; i < 200; ++i) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// A value name no other run uses, so that the prefix's own entries stay alone.
std::string unique_name(const char* what) {
    // The process id gives, for example, "Velmora test plain 4242", so concurrent runs do not
    // share value names.
    return std::string("Velmora test ") + what + " " + std::to_string(::GetCurrentProcessId());
}

// Reads from the current user's hive in the process's own view, and turns a failed read into an
// empty optional.
std::optional<RegistryValue> value_of(Registry& registry, const char* key, const std::string& name) {
    auto value = read_registry_value(registry, RegistryHive::current_user, key, name, RegistryView::own);
    if (!value) return std::nullopt;
    return *value;
}

// Both name and source must match, because one name can appear in both the live and the disabled
// store. The pointer points into items and becomes invalid once that vector is reassigned.
const StartupItem* find(const std::vector<StartupItem>& items, const std::string& name, const char* source) {
    for (const StartupItem& item : items) {
        if (item.name == name && item.source == source) return &item;
    }
    return nullptr;
}

}  // namespace

TEST(AdvancedToolsWinShell, OpensAProgramThatOutlivesTheCall) {
    auto shell = os::make_shell_open();
    EXPECT_TRUE(shell->is_windows());
    EXPECT_TRUE(shell->session_id().has_value());
    TempDir dir;
    const auto marker = dir / "started by the shell.txt";
    // open returns nothing on success. In touch mode the child writes its marker file without the
    // test holding a handle to it.
    EXPECT_FALSE(shell->open(path_to_utf8(child_program()), {"touch", path_to_utf8(marker)}));
    ASSERT_TRUE(wait_for_file(marker)) << "the child never ran";
    // The child creates the file before it writes "started", so the file can exist while still
    // empty. The pause lets the write finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(read_text(marker), "started");
}

TEST(AdvancedToolsWinShell, AMissingProgramIsAnErrorWithTheSystemsText) {
    auto shell = os::make_shell_open();
    TempDir dir;
    auto error = shell->open(path_to_utf8(dir / "no such program.exe"), {});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, ShellOpenError::Code::failed);
    // native carries the system's error code and text its message, and both must be present.
    EXPECT_NE(error->native, 0);
    EXPECT_FALSE(error->text.empty());
}

TEST(ContextMenuWinRegistry, SwitchesTheCurrentUsersKeys) {
    auto registry = os::make_system_registry();
    // A leftover of an earlier run would make the first check meaningless.
    ASSERT_FALSE(write_classic_context_menu(*registry, false));
    EXPECT_FALSE(is_classic_context_menu_enabled(*registry));
    ASSERT_FALSE(write_classic_context_menu(*registry, true));
    EXPECT_TRUE(is_classic_context_menu_enabled(*registry));
    // The empty name selects the key's default value, which must be an empty string.
    EXPECT_EQ(value_of(*registry, CLASSIC_CONTEXT_MENU_INPROC_KEY, ""), RegistryValue::string(""));

    // A subkey that is not part of the classic-menu setting makes the class key non-empty.
    const std::string other = std::string(CLASSIC_CONTEXT_MENU_KEY) + "\\Other";
    ASSERT_TRUE(registry->create_key(RegistryHive::current_user, other, RegistryView::own));
    // write_classic_context_menu returns an error on failure, so true here means disabling refused
    // to delete a key that still has other subkeys.
    EXPECT_TRUE(write_classic_context_menu(*registry, false)) << "a class key with other subkeys stays";
    ASSERT_TRUE(registry->delete_key(RegistryHive::current_user, other, RegistryView::own));
    EXPECT_FALSE(write_classic_context_menu(*registry, false));
    // Once the extra subkey is gone, disabling removes the class key itself.
    EXPECT_FALSE(registry->open_key(RegistryHive::current_user, CLASSIC_CONTEXT_MENU_KEY, RegistryView::own));
}

TEST(StartupManagerWinRegistry, RunAndDisabledStoreRoundTrips) {
    auto registry = os::make_system_registry();
    // With no folders, every item must come from the registry.
    velmora::testing::FakeStartupFolders folders;  // no folders: the registry alone
    const std::string plain = unique_name("plain"), expand = unique_name("expand");
    auto run = registry->create_key(RegistryHive::current_user, RUN_KEY, RegistryView::own);
    ASSERT_TRUE(run);
    // Non-ASCII text checks that the value survives the UTF-8 conversion both ways.
    ASSERT_TRUE((*run)->set_value(plain, RegistryValue::string("C:\\Outils\\éditeur.exe --tray")));
    // An expandable string checks that the value's type is kept along with its text.
    ASSERT_TRUE((*run)->set_value(expand, RegistryValue::expand_string("%ProgramFiles%\\Agent\\agent.exe")));

    for (const std::string& name : {plain, expand}) {
        SCOPED_TRACE(name);
        // The original value, captured before the round trip and compared after it.
        const RegistryValue before = *value_of(*registry, RUN_KEY, name);
        auto items = _startup_items(*registry, folders);
        const StartupItem* live = find(items, name, "registry");
        ASSERT_TRUE(live);
        // Disabling moves the value from the Run key into the disabled store.
        ASSERT_EQ(set_startup_enabled(*registry, folders, *live, false).kind, StartupSwitchResult::Kind::done);
        EXPECT_FALSE(value_of(*registry, RUN_KEY, name));
        ASSERT_TRUE(value_of(*registry, DISABLED_STARTUP_KEY, name));

        items = _startup_items(*registry, folders);
        const StartupItem* disabled = find(items, name, "disabled_registry");
        ASSERT_TRUE(disabled);
        // The disabled item's command is the stored value's text.
        EXPECT_EQ(disabled->command, *before.as_text());
        ASSERT_EQ(set_startup_enabled(*registry, folders, *disabled, true).kind, StartupSwitchResult::Kind::done);
        EXPECT_EQ(value_of(*registry, RUN_KEY, name), before) << "text and type come back";
        EXPECT_FALSE(value_of(*registry, DISABLED_STARTUP_KEY, name));
    }
    for (const std::string& name : {plain, expand}) (*run)->delete_value(name);
}

// Folder paths come from APPDATA for the user and PROGRAMDATA for all users, each with the same
// Start Menu suffix.
TEST(StartupManagerWinFolders, FoldersFromTheEnvironmentWithoutDesktopIni) {
    TempDir roaming, common;
    FakeEnvironment env;
    env.vars["APPDATA"] = path_to_utf8(roaming.path());
    env.vars["PROGRAMDATA"] = path_to_utf8(common.path());
    auto folders = os::make_startup_folders(env);
    const auto places = folders->folders();
    ASSERT_EQ(places.size(), 2u);
    const auto user = roaming.path() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup";
    EXPECT_EQ(places[0].path, user);
    EXPECT_TRUE(places[0].editable);
    EXPECT_EQ(places[1].path, common.path() / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Startup");
    EXPECT_EQ(places[1].scope, SCOPE_ALL_USERS);
    EXPECT_FALSE(places[1].editable);

    write_text(user / "tool.lnk", "shortcut");
    write_text(user / "Desktop.ini", "[.ShellClassInfo]");
    std::filesystem::create_directories(user / "sub");
    // Desktop.ini and subfolders are left out, so only the shortcut remains.
    EXPECT_EQ(folders->files(user), std::vector<std::string>{"tool.lnk"});

    FakeEnvironment bare;
    // Without either variable, there are no folders at all.
    EXPECT_TRUE(os::make_startup_folders(bare)->folders().empty());
}

TEST(WindowsUpdateWinSearch, ParsesARealChildAndACancelEndsIt) {
    auto launcher = os::make_launcher();
    const std::string child = path_to_utf8(child_program());
    const CancelToken idle;
    // In print mode the child writes its argument to standard output, so the parsed count is 3.
    EXPECT_EQ(search_windows_update(*launcher, idle, {child, "print", "{\"Count\":3}"}).count, 3);
    auto failed = search_windows_update(*launcher, idle, {child, "exit", "1"});
    // A non-zero exit leaves count empty and sets the fixed failure message.
    EXPECT_FALSE(failed.count);
    EXPECT_EQ(failed.error, "La recherche Windows Update a échoué.");

    const CancelToken cancel = CancelToken::make();
    std::thread stopper([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.cancel();
    });
    const auto started = std::chrono::steady_clock::now();
    // The child sleeps 30000 ms, so returning within 15 s shows the cancel ended it.
    EXPECT_THROW(search_windows_update(*launcher, cancel, {child, "sleep", "30000"}), LaunchCancelled);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
}
