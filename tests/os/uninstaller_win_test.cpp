// The uninstaller's portable Windows rules against Windows itself: the
// command-line splitter against CommandLineToArgvW, variable expansion against
// ExpandEnvironmentStringsW, a quarantine move on this file system, and the
// removal of an entry from the real registry, under a throwaway key.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <random>

#include "core/app/config.h"
#include "core/app/platform.h"
#include "core/uninstaller/commands.h"
#include "core/uninstaller/residue.h"
#include "core/uninstaller/stale_entry.h"
#include "os/factory.h"
#include "os/linked.h"
#include "os/registry_factory.h"
#include "os/win/text.h"
#include "testing/command_line_cases.h"
#include "testing/fake_environment.h"
#include "win_paths.h"

using namespace velmora;
using namespace velmora::uninstaller;
using velmora::os::win::narrow;
using velmora::os::win::widen;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

namespace {

// A reference splitter built on CommandLineToArgvW. The unique_ptr frees the array with LocalFree,
// and a null result gives an empty vector.
std::vector<std::string> windows_split(const std::string& line) {
    int count = 0;
    struct Free {
        void operator()(LPWSTR* p) const { ::LocalFree(p); }
    };
    std::unique_ptr<LPWSTR, Free> argv(::CommandLineToArgvW(widen(line).c_str(), &count));
    std::vector<std::string> out;
    for (int i = 0; argv && i < count; ++i) out.push_back(narrow(argv.get()[i]));
    return out;
}

// Each table case is checked against Windows first, then the core splitter is checked against
// Windows.
TEST(UninstallerWin, TheSplitterAgreesWithCommandLineToArgvW) {
    for (const auto& c : velmora::testing::SPLIT_CASES) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(windows_split(c.line), c.args);
        EXPECT_EQ(split_windows_command_line(c.line), windows_split(c.line));
    }
    // The fixed seed makes the 3000 random lines the same on every run. The alphabet holds
    // letters, space, quote, backslash and tab, the characters the splitting rules react to.
    std::mt19937 random(8);
    const std::string alphabet = "ab \"\\\t";
    for (int round = 0; round < 3000; ++round) {
        // Each line starts with p so it is never empty, followed by 0 to 11 random characters.
        std::string line = "p";
        const std::size_t length = random() % 12;
        for (std::size_t i = 0; i < length; ++i) line += alphabet[random() % alphabet.size()];
        ASSERT_EQ(split_windows_command_line(line), windows_split(line)) << "[" << line << "]";
    }
}

bool running_under_wine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    // Detected through the wine_get_version export of ntdll, which the code treats as present only
    // under Wine.
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

TEST(UninstallerWin, ExpansionAgreesWithExpandEnvironmentStrings) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"VelmoraTestVar", L"v1"));
    ::SetEnvironmentVariableW(L"VELMORA_UNSET_VAR", nullptr);
    auto env = os::make_environment();
    struct Case {
        const char* text;
        // Where an unknown name is followed by another %: Windows copies the
        // first % alone and goes on from the next character, Wine copies the
        // whole %name% and goes on after it.
        bool wine_differs;
    };
    for (const Case& c :
         {Case{"%VelmoraTestVar%", false}, Case{"%velmoratestvar%\\x", false}, Case{"%VELMORA_UNSET_VAR%", false},
          Case{"%VELMORA_UNSET_VAR%VelmoraTestVar%", true}, Case{"100%", false}, Case{"%%", false},
          Case{"a%%VelmoraTestVar%%b", true}, Case{"%SystemRoot%\\System32\\msiexec.exe", false}}) {
        const char* text = c.text;
        SCOPED_TRACE(text);
        // Those cases stay checked by the core's own table.
        if (c.wine_differs && running_under_wine()) continue;
        wchar_t expanded[4096];
        // The buffer holds 4096 wide characters, and a result of 0 means the call failed.
        const DWORD n = ::ExpandEnvironmentStringsW(widen(text).c_str(), expanded, 4096);
        ASSERT_GT(n, 0u);
        EXPECT_EQ(expand_environment_variables(text, *env), narrow(expanded));
    }
    const auto names = env->names();
    // The environment's name list must include the variable set at the top of the test.
    EXPECT_NE(std::find(names.begin(), names.end(), "VelmoraTestVar"), names.end());
    ::SetEnvironmentVariableW(L"VelmoraTestVar", nullptr);
}

TEST(UninstallerWin, LeftoversMoveIntoTheQuarantine) {
    TempDir dir;
    velmora::testing::FakeEnvironment env;
    const fs::path local = dir / "Local";
    const fs::path app_data = local / "Kestrane" / "Velmora 2026";
    fs::create_directories(app_data);
    fs::create_directories(local / "My Tool 2" / "sub");
    write_text(local / "My Tool 2" / "sub" / "é.ini", "x");
    env.vars["LOCALAPPDATA"] = path_to_utf8(local);
    ProgramRecord app;
    app.name = "MyTool2";
    app.kind = KIND_DESKTOP;
    // The app named MyTool2 must match the folder My Tool 2 and nothing else under Local,
    // including the app's own data folder.
    const auto candidates = residue_candidates(app, env, app_data, &os::linked);
    ASSERT_EQ(candidates.size(), 1u);
    QuarantinePlan plan{app, candidates, env, app_data, &os::linked, 99};
    // quarantine_residue returns the quarantine folder. Each moved folder gets an index prefix, 0
    // for the first candidate, and restore.json records where it came from.
    const fs::path q = quarantine_residue(plan);
    EXPECT_FALSE(fs::exists(local / "My Tool 2"));
    EXPECT_EQ(read_text(q / "0-My Tool 2" / "sub" / "é.ini"), "x");
    EXPECT_NE(read_text(q / "restore.json").find("My Tool 2"), std::string::npos);

    // A junction below a matching folder keeps it out.
    fs::create_directories(local / "Other Tool" / "data");
    fs::create_directories(dir / "elsewhere");
    // The test is skipped where junctions cannot be created, because the check after it needs one.
    if (!velmora::testing::make_junction(local / "Other Tool" / "data" / "link", dir / "elsewhere"))
        GTEST_SKIP() << "junctions cannot be made here";
    app.name = "Other Tool";
    // A junction anywhere below a matching folder keeps that folder out of the candidates.
    EXPECT_TRUE(residue_candidates(app, env, app_data, &os::linked).empty());
}

TEST(UninstallerWin, AnInvalidEntryIsBackedUpThenDeletedWithRegDeleteKeyEx) {
    std::random_device seed;
    // A random number in the root keeps runs from colliding with each other and with real keys.
    const std::string root = "Software\\VelmoraTest-" + std::to_string(seed()) + "\\Uninstall";
    auto registry = os::make_system_registry();
    const std::string key = root + "\\Gone_is1";
    {
        // The key is created in the 64-bit view, the same view used to check its removal and to
        // delete the parents.
        auto created = registry->create_key(RegistryHive::current_user, key, RegistryView::view_64);
        ASSERT_TRUE(created);
        (*created)->set_value("DisplayName", RegistryValue::string("Gone Tool"));
        (*created)->set_value("UninstallString", RegistryValue::string("\"C:\\Gone\\u.exe\""));
        (*created)->set_value("InstallLocation", RegistryValue::string("C:\\Gone"));
        (*created)->set_value("Size", RegistryValue::dword(77));
        (*created)->set_value("Blob", RegistryValue::binary({9, 8, 7}));
        (*created)->set_value("List", RegistryValue::multi_string({"a", "b"}));
    }
    ProgramRecord app;
    app.name = "Gone Tool";
    app.kind = KIND_DESKTOP;
    app.scope = app.hive = SCOPE_USER;
    app.command = "\"C:\\Gone\\u.exe\"";
    app.location = "C:\\Gone";
    app.key = "Gone_is1";
    app.view = 256;
    TempDir dir;
    const fs::path backup = remove_stale_entry(*registry, app, dir / "uninstall-backups", 5, root);
    EXPECT_FALSE(registry->open_key(RegistryHive::current_user, key, RegistryView::view_64));
    const auto saved = parse_entry_backup(read_text(backup));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->key, key);
    // All six values written above, of five different types, must be in the backup.
    EXPECT_EQ(saved->values.size(), 6u);
    // The throwaway parents go too.
    EXPECT_TRUE(registry->delete_key(RegistryHive::current_user, root, RegistryView::view_64));
    // Cutting at the last backslash removes "\Uninstall", leaving "Software\VelmoraTest-N".
    EXPECT_TRUE(
        registry->delete_key(RegistryHive::current_user, root.substr(0, root.rfind('\\')), RegistryView::view_64));
}

}  // namespace
