/*
 * Exercises the listing and switching of startup entries over an in-memory registry and two
 * temporary directories registered as the per-user and all-users startup folders. Entries come
 * from the Run key of both hives, from shortcut files in each folder, and from a store key holding
 * JSON copies of disabled Run values. Disabling moves a Run value into the store or renames a file
 * with a .disabled suffix, and enabling reverses it. The tests check that a switch never
 * overwrites or deletes something it did not put there, and that all-users entries are refused as
 * needing administrator rights.
 */
#include <gtest/gtest.h>

#include "core/app/platform.h"
#include "core/registry/memory_registry.h"
#include "core/tools/startup_items.h"
#include "core/tools/tool_kit.h"
#include "testing/fake_environment.h"
#include "testing/fake_startup_folders.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

// Fixture that registers the user folder as editable and the all-users folder as not, and wraps
// writes and reads on the current user's Run and store keys.
class StartupManagerTest : public ::testing::Test {
protected:
    StartupManagerTest() { folders.places = {{SCOPE_USER, true, user.path()}, {SCOPE_ALL_USERS, false, all.path()}}; }

    // run writes a live Run value of any type, and store writes raw text into the store key, so
    // tests can plant well-formed and broken store data alike.
    void run(const std::string& name, const RegistryValue& value) {
        registry.set(RegistryHive::current_user, RUN_KEY, name, value);
    }
    void store(const std::string& name, const std::string& data) {
        registry.set(RegistryHive::current_user, DISABLED_STARTUP_KEY, name, RegistryValue::string(data));
    }
    // Reads through the own view and yields nullopt when the value is absent, so tests can assert
    // that a value is gone.
    std::optional<RegistryValue> run_value(const std::string& name) {
        auto value = read_registry_value(registry, RegistryHive::current_user, RUN_KEY, name, RegistryView::own);
        if (!value) return std::nullopt;
        return *value;
    }
    std::optional<std::string> stored(const std::string& name) {
        auto value =
            read_registry_value(registry, RegistryHive::current_user, DISABLED_STARTUP_KEY, name, RegistryView::own);
        if (!value) return std::nullopt;
        return value->as_text();
    }
    std::vector<StartupItem> items() { return _startup_items(registry, folders); }
    // Matches on name and source together, since one name can be live and stored at once. It
    // throws rather than return a reference to nothing when no item matches.
    const StartupItem& find(const std::vector<StartupItem>& list, const std::string& name, const std::string& source) {
        for (const StartupItem& item : list) {
            if (item.name == name && item.source == source) return item;
        }
        throw std::runtime_error("no item " + name + " from " + source);
    }
    StartupSwitchResult set(const StartupItem& item, bool enabled) {
        return set_startup_enabled(registry, folders, item, enabled);
    }

    MemoryRegistry registry;
    TempDir user, all;
    velmora::testing::FakeStartupFolders folders;
};

}  // namespace

TEST_F(StartupManagerTest, ListsEveryPlaceInOrder) {
    run("Beta", RegistryValue::string("C:\\beta.exe"));
    run("Alpha", RegistryValue::expand_string("%ProgramFiles%\\alpha.exe"));
    run("Number", RegistryValue::dword(1));  // Windows starts text values only
    registry.set(RegistryHive::local_machine, RUN_KEY, "Audio", RegistryValue::string("C:\\audio.exe"),
                 RegistryView::view_64);
    registry.set(RegistryHive::local_machine, RUN_KEY, "Old32", RegistryValue::string("C:\\old32.exe"),
                 RegistryView::view_32);
    write_text(user / "tool.lnk", "x");
    write_text(user / "paused.lnk.disabled", "x");
    std::filesystem::create_directories(user / "subfolder");
    write_text(all / "shared.lnk", "x");
    store("Kept", startup_store_json("C:\\kept.exe", RegistryType::string));

    const auto list = items();
    struct Expected {
        const char* name;
        const char* source;
        const char* scope;
        bool editable, enabled;
    } expected[] = {
        {"Beta", "registry", SCOPE_USER, true, true},        {"Alpha", "registry", SCOPE_USER, true, true},
        {"Audio", "registry", SCOPE_ALL_USERS, false, true}, {"Old32", "registry", SCOPE_ALL_USERS, false, true},
        {"paused.lnk", "folder", SCOPE_USER, true, false},   {"tool", "folder", SCOPE_USER, true, true},
        {"shared", "folder", SCOPE_ALL_USERS, false, true},  {"Kept", "disabled_registry", SCOPE_USER, true, false},
    };
    ASSERT_EQ(list.size(), std::size(expected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(list[i].name, expected[i].name);
        EXPECT_EQ(list[i].source, expected[i].source);
        EXPECT_EQ(list[i].scope, expected[i].scope);
        EXPECT_EQ(list[i].editable, expected[i].editable);
        EXPECT_EQ(list[i].enabled, expected[i].enabled);
    }
    // Alpha carries its expandable type, tool's command is the shortcut's own path, and the stored
    // entry's command comes out of its JSON.
    EXPECT_EQ(list[1].type, RegistryType::expand_string);
    EXPECT_EQ(list[5].command, path_to_utf8(user / "tool.lnk"));
    EXPECT_EQ(list[7].command, "C:\\kept.exe");
    EXPECT_EQ(startup_status_text(list.size()),
              "8 élément(s) détecté(s). Les entrées système restent en lecture seule.");
}

// Identical name and data in both machine views count once, still in the all-users scope.
TEST_F(StartupManagerTest, OneMachineKeySeenThroughBothViewsIsListedOnce) {
    for (RegistryView view : {RegistryView::view_64, RegistryView::view_32}) {
        registry.set(RegistryHive::local_machine, RUN_KEY, "Same", RegistryValue::string("C:\\same.exe"), view);
    }
    const auto list = items();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].scope, SCOPE_ALL_USERS);
}

// Disabling deletes the Run value and stores the command as JSON, with its quotes and backslashes
// escaped. The stored item keeps the live item's startup_identity. Enabling writes the original
// string back and removes the store value.
TEST_F(StartupManagerTest, DisableThenEnableARunValue) {
    run("Tool", RegistryValue::string("\"C:\\Program Files\\Tool\\tool.exe\" --tray"));
    const StartupItem live = find(items(), "Tool", "registry");
    auto result = set(live, false);
    ASSERT_EQ(result.kind, StartupSwitchResult::Kind::done) << result.error;
    EXPECT_FALSE(run_value("Tool")) << "out of the Run key";
    EXPECT_EQ(stored("Tool"), "{\"command\":\"\\\"C:\\\\Program Files\\\\Tool\\\\tool.exe\\\" --tray\"}");

    const auto after = items();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].source, "disabled_registry");
    EXPECT_FALSE(after[0].enabled);
    EXPECT_EQ(after[0].scope, SCOPE_USER);
    EXPECT_EQ(startup_identity(after[0]), startup_identity(live)) << "the same entry, moved to the store";

    result = set(after[0], true);
    ASSERT_EQ(result.kind, StartupSwitchResult::Kind::done) << result.error;
    EXPECT_EQ(run_value("Tool"), RegistryValue::string("\"C:\\Program Files\\Tool\\tool.exe\" --tray"));
    EXPECT_FALSE(stored("Tool")) << "the stored copy is gone";
}

// A plain string stores only the command, while an expandable one adds type 2, so that enabling
// recreates an expand_string value rather than a plain string.
TEST_F(StartupManagerTest, ExpandableValueKeepsItsType) {
    run("Agent", RegistryValue::expand_string("%ProgramFiles%\\Agent\\agent.exe"));
    ASSERT_EQ(set(find(items(), "Agent", "registry"), false).kind, StartupSwitchResult::Kind::done);
    EXPECT_EQ(stored("Agent"), "{\"command\":\"%ProgramFiles%\\\\Agent\\\\agent.exe\",\"type\":2}");
    const StartupItem disabled = find(items(), "Agent", "disabled_registry");
    EXPECT_EQ(disabled.type, RegistryType::expand_string);
    ASSERT_EQ(set(disabled, true).kind, StartupSwitchResult::Kind::done);
    EXPECT_EQ(run_value("Agent"), RegistryValue::expand_string("%ProgramFiles%\\Agent\\agent.exe"));
}

// Non-ASCII text is written as UTF-8 rather than as escapes. The parser accepts keys in any order
// and ignores unknown ones. A missing type or type 1 means a plain string and type 2 an expandable
// one. Any other number, a quoted type, a non-string command, an array or non-JSON text gives
// nullopt.
TEST_F(StartupManagerTest, StoreTextKeepsNonAsciiAndReadsBack) {
    const std::string command = "C:\\Programmes\\Éditeur\\éditeur.exe";
    EXPECT_EQ(startup_store_json(command, RegistryType::string),
              "{\"command\":\"C:\\\\Programmes\\\\Éditeur\\\\éditeur.exe\"}");
    struct Case {
        const char* data;
        std::optional<StoredStartup> expected;
    } cases[] = {
        {"{\"command\":\"a.exe\"}", StoredStartup{"a.exe", RegistryType::string}},
        {"{\"command\":\"a.exe\",\"type\":1}", StoredStartup{"a.exe", RegistryType::string}},
        {"{\"command\":\"%A%\",\"type\":2}", StoredStartup{"%A%", RegistryType::expand_string}},
        {"{\"type\":2,\"command\":\"%A%\",\"other\":true}", StoredStartup{"%A%", RegistryType::expand_string}},
        {"{\"command\":\"a.exe\",\"type\":7}", std::nullopt},
        {"{\"command\":\"a.exe\",\"type\":\"2\"}", std::nullopt},
        {"{\"command\":5}", std::nullopt},
        {"[\"a.exe\"]", std::nullopt},
        {"a.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(parse_startup_store(c.data), c.expected);
    }
}

TEST_F(StartupManagerTest, DisablingWhatIsGoneOrReplacedDeletesNothing) {
    // The entry is disabled, and meanwhile the program registered another command
    // under the same name: that one is not ours to delete.
    store("Tool", startup_store_json("C:\\old\\tool.exe", RegistryType::string));
    run("Tool", RegistryValue::string("C:\\new\\tool.exe"));
    // The stored item is switched off again while Run holds a different command under its name, so
    // the switch fails, naming the entry, and leaves both commands as they were.
    auto result = set(find(items(), "Tool", "disabled_registry"), false);
    EXPECT_EQ(result.kind, StartupSwitchResult::Kind::failed);
    EXPECT_NE(result.error.find("Tool"), std::string::npos) << result.error;
    EXPECT_EQ(run_value("Tool"), RegistryValue::string("C:\\new\\tool.exe")) << "the live value is untouched";
    EXPECT_EQ(parse_startup_store(*stored("Tool"))->command, "C:\\old\\tool.exe");

    // Nothing in Run: the store is rewritten, then the missing value reported.
    store("Lone", "{\"command\":\"C:\\\\lone.exe\"}");
    // The hand-written store text comes back in startup_store_json's form even though the switch
    // reports failure.
    result = set(find(items(), "Lone", "disabled_registry"), false);
    EXPECT_EQ(result.kind, StartupSwitchResult::Kind::failed);
    EXPECT_EQ(stored("Lone"), startup_store_json("C:\\lone.exe", RegistryType::string));
    EXPECT_FALSE(run_value("Lone"));
}

// Enabling an entry that is already live writes its Run value again. A stored copy with a
// different command is kept, but one matching the written command exactly is deleted.
TEST_F(StartupManagerTest, EnablingWhatIsEnabledRewritesAndKeepsOtherCopies) {
    run("Tool", RegistryValue::string("C:\\new\\tool.exe"));
    store("Tool", startup_store_json("C:\\old\\tool.exe", RegistryType::string));
    auto result = set(find(items(), "Tool", "registry"), true);
    ASSERT_EQ(result.kind, StartupSwitchResult::Kind::done) << result.error;
    EXPECT_EQ(run_value("Tool"), RegistryValue::string("C:\\new\\tool.exe"));
    ASSERT_TRUE(stored("Tool")) << "a kept command of the same name survives";
    EXPECT_EQ(parse_startup_store(*stored("Tool"))->command, "C:\\old\\tool.exe");

    run("Same", RegistryValue::string("C:\\same.exe"));
    store("Same", startup_store_json("C:\\same.exe", RegistryType::string));
    ASSERT_EQ(set(find(items(), "Same", "registry"), true).kind, StartupSwitchResult::Kind::done);
    EXPECT_FALSE(stored("Same")) << "a copy of exactly what was written goes";
}

// A store value that is not JSON shows its raw text as the command, and a non-text one shows an
// empty command. Both are listed as disabled and unreadable, and switching either way fails
// without writing Run or altering the store.
TEST_F(StartupManagerTest, UnreadableStoredValueIsShownAndNeverSwitched) {
    store("Broken", "not json at all");
    registry.set(RegistryHive::current_user, DISABLED_STARTUP_KEY, "Number", RegistryValue::dword(3));
    const auto list = items();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].unreadable);
    EXPECT_FALSE(list[0].enabled);
    EXPECT_EQ(list[0].command, "not json at all");
    EXPECT_TRUE(list[1].unreadable);
    EXPECT_EQ(list[1].command, "");
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        auto result = set(list[0], enabled);
        EXPECT_EQ(result.kind, StartupSwitchResult::Kind::failed);
        EXPECT_FALSE(result.error.empty());
    }
    EXPECT_FALSE(run_value("Broken")) << "nothing written to Run";
    EXPECT_EQ(stored("Broken"), "not json at all") << "the stored text is left as it was";
}

// Disabling renames tool.lnk to tool.lnk.disabled with its contents intact. Disabling again
// succeeds without touching the file, enabling renames it back, and startup_identity matches
// across both names.
TEST_F(StartupManagerTest, FilesAreRenamedBothWaysAndNeverOverwrite) {
    write_text(user / "tool.lnk", "shortcut");
    auto list = items();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "tool");
    ASSERT_EQ(set(list[0], false).kind, StartupSwitchResult::Kind::done);
    EXPECT_FALSE(std::filesystem::exists(user / "tool.lnk"));
    EXPECT_EQ(read_text(user / "tool.lnk.disabled"), "shortcut");

    list = items();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "tool.lnk");
    EXPECT_FALSE(list[0].enabled);
    EXPECT_EQ(set(list[0], false).kind, StartupSwitchResult::Kind::done) << "disabling a disabled file changes nothing";
    EXPECT_TRUE(std::filesystem::exists(user / "tool.lnk.disabled"));
    ASSERT_EQ(set(list[0], true).kind, StartupSwitchResult::Kind::done);
    EXPECT_EQ(read_text(user / "tool.lnk"), "shortcut");
    EXPECT_EQ(items()[0].name, "tool");

    EXPECT_EQ(startup_identity(list[0]), startup_identity(items()[0])) << "the same entry under both names";

    // Both names present: neither file is replaced.
    write_text(user / "tool.lnk.disabled", "older copy");
    list = items();
    auto result = set(find(list, "tool", "folder"), false);
    // The rename would land on an existing file, so the switch reports failure and each file keeps
    // its own contents.
    EXPECT_EQ(result.kind, StartupSwitchResult::Kind::failed);
    EXPECT_EQ(read_text(user / "tool.lnk"), "shortcut");
    EXPECT_EQ(read_text(user / "tool.lnk.disabled"), "older copy");
}

// Every all-users entry, registry or folder, is refused in both directions with admin_required and
// a fixed message. The shortcut, the store and the machine Run value are all left untouched.
TEST_F(StartupManagerTest, AllUsersEntriesNeedAdministratorRights) {
    registry.set(RegistryHive::local_machine, RUN_KEY, "Audio", RegistryValue::string("C:\\audio.exe"),
                 RegistryView::view_64);
    write_text(all / "shared.lnk", "x");
    for (const StartupItem& item : items()) {
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(item.name);
            auto result = set(item, enabled);
            EXPECT_EQ(result.kind, StartupSwitchResult::Kind::admin_required);
            EXPECT_EQ(result.error, "Cette entrée système nécessite les droits administrateur.");
        }
    }
    EXPECT_TRUE(std::filesystem::exists(all / "shared.lnk"));
    EXPECT_FALSE(std::filesystem::exists(all / "shared.lnk.disabled"));
    EXPECT_FALSE(stored("Audio"));
    auto audio = read_registry_value(registry, RegistryHive::local_machine, RUN_KEY, "Audio", RegistryView::view_64);
    EXPECT_TRUE(audio);
}
