// The Windows inventory: the uninstall entries of both hives and views, the
// Store query and its failures, icons and the order of the records.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "core/app/text_util.h"
#include "core/registry/memory_registry.h"
#include "core/uninstaller/commands.h"
#include "core/uninstaller/inventory.h"
#include "testing/fake_environment.h"
#include "testing/fake_image_codec.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::uninstaller;
using velmora::testing::FakeEnvironment;
using velmora::testing::FakeImageCodec;
using velmora::testing::ScriptedLauncher;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

// Every entry is written as a subkey of this uninstall key.
const std::string U = UNINSTALL;

// Joins name and scope so one comparison checks order and scope together.
std::vector<std::string> names(const std::vector<ProgramRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.name + "|" + r.scope);
    return out;
}

// Writes each value under U\key in the given hive and view.
void entry(MemoryRegistry& registry, RegistryHive hive, RegistryView view, const std::string& key,
           const std::vector<std::pair<std::string, RegistryValue>>& values) {
    for (const auto& [name, value] : values) registry.set(hive, U + "\\" + key, name, value, view);
}

RegistryValue sz(const char* text) {
    return RegistryValue::string(text);
}

// A SystemComponent of dword 0 keeps an entry, and a set text value hides it; a non-empty
// ParentKeyName hides it, an empty one does not; a missing or empty DisplayName hides it; a key
// that cannot be read is skipped without failing. Local-machine entries get the scope "Machine".
TEST(UninstallerInventory, SkipsComponentsUpdatesAndNamelessEntries) {
    MemoryRegistry registry;
    const auto lm = RegistryHive::local_machine;
    const auto v64 = RegistryView::view_64;
    entry(registry, lm, v64, "Kept", {{"DisplayName", sz("Kept")}, {"SystemComponent", RegistryValue::dword(0)}});
    entry(registry, lm, v64, "Component",
          {{"DisplayName", sz("Component")}, {"SystemComponent", RegistryValue::dword(1)}});
    entry(registry, lm, v64, "Update", {{"DisplayName", sz("KB123")}, {"ParentKeyName", sz("OfficeMain")}});
    entry(registry, lm, v64, "EmptyParent", {{"DisplayName", sz("Listed")}, {"ParentKeyName", sz("")}});
    entry(registry, lm, v64, "Nameless", {{"UninstallString", sz("u.exe")}});
    entry(registry, lm, v64, "BlankName", {{"DisplayName", sz("")}});
    // A value that is not a number still counts when it is set (a text "0" too).
    entry(registry, lm, v64, "TextComponent", {{"DisplayName", sz("Hidden")}, {"SystemComponent", sz("0")}});
    entry(registry, lm, v64, "Denied", {{"DisplayName", sz("Denied")}});
    registry.deny(lm, U + "\\Denied", v64);
    // Subkeys come in name order: EmptyParent, then Kept.
    EXPECT_EQ(names(classic_programs(registry)), (std::vector<std::string>{"Listed|Machine", "Kept|Machine"}));
}

// Entries with the same name, command and location in both views are listed once, from the 64-bit
// view; a same-named entry with another command is kept. The record from the 64-bit view carries
// 256 and the one from the 32-bit view 512.
TEST(UninstallerInventory, MachineTwinsAreListedOnceFromThe64BitView) {
    MemoryRegistry registry;
    const auto lm = RegistryHive::local_machine;
    const std::vector<std::pair<std::string, RegistryValue>> twin = {
        {"DisplayName", sz("Twin")}, {"UninstallString", sz(R"(C:\T\u.exe)")}, {"InstallLocation", sz(R"(C:\T)")}};
    entry(registry, lm, RegistryView::view_64, "Twin", twin);
    entry(registry, lm, RegistryView::view_32, "Twin32", twin);
    // The same name with another command is another program.
    entry(registry, lm, RegistryView::view_32, "Other",
          {{"DisplayName", sz("Twin")}, {"UninstallString", sz(R"(C:\T32\u.exe)")}});
    const auto records = classic_programs(registry);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].key, "Twin");
    EXPECT_EQ(records[0].view, 256u);
    EXPECT_EQ(records[1].key, "Other");
    EXPECT_EQ(records[1].view, 512u);
}

// A dword DisplayVersion is read as the text "42", and an expandable command is kept unexpanded.
// The user entry carries SCOPE_USER as both scope and hive.
TEST(UninstallerInventory, CurrentUserEntriesAreListedOnceWithTheirFields) {
    MemoryRegistry registry;
    entry(registry, RegistryHive::current_user, RegistryView::view_64, "{GUID-1}",
          {{"DisplayName", sz("Éditeur Pro")},
           {"DisplayVersion", RegistryValue::dword(42)},
           {"Publisher", sz("Maker")},
           {"UninstallString", RegistryValue::expand_string(R"(%LOCALAPPDATA%\Pro\u.exe)")},
           {"InstallLocation", sz(R"(C:\Users\me\AppData\Local\Pro)")},
           {"DisplayIcon", sz(R"(C:\Users\me\AppData\Local\Pro\pro.exe,0)")}});
    const auto records = classic_programs(registry);
    ASSERT_EQ(records.size(), 1u);
    const ProgramRecord& r = records[0];
    EXPECT_EQ(r.name, "Éditeur Pro");
    EXPECT_EQ(r.version, "42");
    EXPECT_EQ(r.publisher, "Maker");
    EXPECT_EQ(r.scope, SCOPE_USER);
    EXPECT_EQ(r.hive, SCOPE_USER);
    EXPECT_EQ(r.kind, KIND_DESKTOP);
    EXPECT_EQ(r.command, R"(%LOCALAPPDATA%\Pro\u.exe)");
    EXPECT_EQ(r.location, R"(C:\Users\me\AppData\Local\Pro)");
    EXPECT_EQ(r.icon, R"(C:\Users\me\AppData\Local\Pro\pro.exe,0)");
    EXPECT_EQ(r.key, "{GUID-1}");
    EXPECT_EQ(r.view, 256u);
    // No icon is loaded here; the icon test at the end gets one through WindowsPrograms and its
    // codec.
    EXPECT_FALSE(r.icon_png);
}

// Empty or blank output means no packages; a byte order mark is skipped; one object or an array
// are both read; a null location becomes empty and a numeric version becomes text. Broken JSON,
// plain text or a bare number throw.
TEST(UninstallerInventory, StoreOutputFormsAndFields) {
    EXPECT_TRUE(parse_store_packages("").empty());
    EXPECT_TRUE(parse_store_packages(" \r\n").empty());
    const auto one = parse_store_packages(
        "\xEF\xBB\xBF{\"Name\":\"Maker.Game\",\"Version\":\"1.2.3.0\",\"Publisher\":\"CN=Maker, O=Maker\","
        "\"PackageFullName\":\"Maker.Game_1.2.3.0_x64__abc\",\"InstallLocation\":\"C:\\\\Program "
        "Files\\\\WindowsApps\\\\Maker.Game\"}\r\n");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "Maker.Game");
    EXPECT_EQ(one[0].version, "1.2.3.0");
    EXPECT_EQ(one[0].publisher, "CN=Maker, O=Maker");
    EXPECT_EQ(one[0].package, "Maker.Game_1.2.3.0_x64__abc");
    EXPECT_EQ(one[0].location, R"(C:\Program Files\WindowsApps\Maker.Game)");
    EXPECT_EQ(one[0].scope, SCOPE_STORE);
    EXPECT_TRUE(one[0].is_appx());
    EXPECT_TRUE(one[0].command.empty());
    const auto two = parse_store_packages(R"([{"Name":"A","InstallLocation":null},{"Name":"B","Version":7}])");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].location, "");
    EXPECT_EQ(two[1].version, "7");
    for (const char* bad : {"{", "Get-AppxPackage : error", "[1,", "42"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_store_packages(bad), std::runtime_error);
    }
}

// A machine with one classic program and the Store answering as scripted.
struct UninstallerInventoryMachine : ::testing::Test {
    MemoryRegistry registry;
    ScriptedLauncher launcher;
    FakeEnvironment env;
    FakeImageCodec codec;
    // The whole inventory runs on the in-memory registry, the scripted launcher, the fake
    // environment and the fake codec.
    WindowsPrograms programs{{registry, launcher, env, &codec, nullptr, nullptr, {}}};

    void SetUp() override {
        // One machine entry, so each test sees classic and Store records mixed.
        entry(registry, RegistryHive::local_machine, RegistryView::view_64, "Zed", {{"DisplayName", sz("zed")}});
    }
    // Returns the text of the runtime_error that inventory throws, or "no failure" when it
    // returns.
    std::string failure() {
        try {
            programs.inventory({});
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "no failure";
    }
};

// A failing Store query fails the whole inventory: the message starts with STORE_UNAVAILABLE and
// keeps the last 300 characters of the 400 x and the French error, counted by utf8_length so
// accented letters count once.
TEST_F(UninstallerInventoryMachine, StoreFailuresFailTheWholeInventory) {
    launcher.when("powershell.exe", {1, "", std::string(400, 'x') + "Get-AppxPackage : Accès refusé."}).times = 1;
    const std::string exit_failure = failure();
    EXPECT_EQ(exit_failure.rfind(STORE_UNAVAILABLE, 0), 0u) << exit_failure;
    EXPECT_EQ(utf8_length(exit_failure), utf8_length(STORE_UNAVAILABLE) + 300);
    EXPECT_NE(exit_failure.find("Accès refusé."), std::string::npos);

    // A time-out passes the launcher's own text through unchanged.
    launcher.when("powershell.exe").timeout = true;
    EXPECT_EQ(failure(), "scripted time-out");
}

TEST_F(UninstallerInventoryMachine, BadJsonFailsTheWholeInventory) {
    // Truncated JSON also fails the whole inventory.
    launcher.when("powershell.exe", {0, "[{\"Name\":", ""});
    EXPECT_NE(failure(), "no failure");
}

// One hidden PowerShell run with a 45-second limit and captured output; the records come back
// sorted by lower-case name, so alpha, Mid and zed mix Store and machine entries.
TEST_F(UninstallerInventoryMachine, TheStoreQueryIsOneHiddenRunWithItsTimeOut) {
    launcher.when("powershell.exe", {0, R"([{"Name":"alpha"},{"Name":"Mid"}])", ""});
    const auto records = programs.inventory({});
    EXPECT_EQ(names(records),
              (std::vector<std::string>{"alpha|Microsoft Store", "Mid|Microsoft Store", "zed|Machine"}));
    ASSERT_EQ(launcher.call_count(), 1u);
    const auto call = launcher.calls().front();
    EXPECT_EQ(call.args, powershell_command(store_inventory_script()));
    ASSERT_TRUE(call.options.timeout);
    EXPECT_DOUBLE_EQ(*call.options.timeout, 45.0);
    EXPECT_EQ(call.options.stdout_mode, StreamMode::capture);
}

TEST_F(UninstallerInventoryMachine, ACancelledQueryEndsTheInventory) {
    launcher.when("powershell.exe").until_cancelled = true;
    auto flag = CancelToken::make();
    std::thread stopper([flag] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        flag.cancel();
    });
    // Cancelling while the Store query waits throws LaunchCancelled out of inventory.
    EXPECT_THROW(programs.inventory(flag), LaunchCancelled);
    stopper.join();
}

// Names compare in lower case and equal names keep their collected order, which the key suffix
// shows: Alpha1 before alpha2.
TEST(UninstallerInventory, SortsByLowerCaseNameKeepingTheCollectedOrder) {
    std::vector<ProgramRecord> records(6);
    const char* in[] = {"beta", "Alpha", "alpha", "Éclair", "eclair", "Zulu"};
    for (int i = 0; i < 6; ++i) {
        records[i].name = in[i];
        records[i].key = std::to_string(i);
    }
    sort_inventory(records);
    std::vector<std::string> order;
    for (const auto& r : records) order.push_back(r.name + r.key);
    // "é" sorts after "z", as its code point does.
    EXPECT_EQ(order, (std::vector<std::string>{"Alpha1", "alpha2", "beta0", "eclair4", "Zulu5", "Éclair3"}));
    // Letters beyond Latin-1 fold too: "Œil" and "œil" are one name, kept in order.
    std::vector<ProgramRecord> extended(4);
    const char* more[] = {"ŽETON", "Œil", "zeta", "œil"};
    for (int i = 0; i < 4; ++i) {
        extended[i].name = more[i];
        extended[i].key = std::to_string(i);
    }
    sort_inventory(extended);
    order.clear();
    for (const auto& r : extended) order.push_back(r.name + r.key);
    // ŽETON folds to žeton, whose first letter comes after œ, so it sorts last.
    EXPECT_EQ(order, (std::vector<std::string>{"zeta2", "Œil1", "œil3", "ŽETON0"}));
}

// A quoted DisplayIcon path is unquoted and read through the codec; the 48 by 48 fake image comes
// back as 24x24. A missing file gives no icon and no failure, and the Store answers with empty
// output, so only the two classic records appear, sorted.
TEST(UninstallerInventory, IconsComeFromTheDisplayIconValue) {
    TempDir dir;
    write_text(dir / "logo.png", "IMG 48 48");
    MemoryRegistry registry;
    entry(registry, RegistryHive::current_user, RegistryView::view_64, "WithIcon",
          {{"DisplayName", sz("With")}, {"DisplayIcon", sz(("\"" + path_to_utf8(dir / "logo.png") + "\"").c_str())}});
    entry(registry, RegistryHive::current_user, RegistryView::view_64, "Broken",
          {{"DisplayName", sz("Broken")}, {"DisplayIcon", sz(path_to_utf8(dir / "missing.png").c_str())}});
    ScriptedLauncher launcher;
    launcher.when("powershell.exe", {0, "", ""});
    FakeEnvironment env;
    FakeImageCodec codec;
    WindowsPrograms programs({registry, launcher, env, &codec, nullptr, nullptr, {}});
    const auto records = programs.inventory({});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "Broken");
    EXPECT_FALSE(records[0].icon_png);
    EXPECT_EQ(velmora::testing::fake_png_size(records[1].icon_png), "24x24");
}

}  // namespace
