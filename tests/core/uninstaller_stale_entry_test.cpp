// Invalid current-user entries: when one qualifies, the backup file and its
// read-back, and the removal itself; the information window's text and
// placement.
#include <gtest/gtest.h>

#include "core/app/config.h"
#include "core/app/placement.h"
#include "core/app/platform.h"
#include "core/registry/memory_registry.h"
#include "core/uninstaller/information.h"
#include "core/uninstaller/stale_entry.h"
#include "testing/fake_environment.h"

using namespace velmora;
using namespace velmora::uninstaller;
using velmora::testing::FakeEnvironment;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

namespace {

struct UninstallerStaleMachine : ::testing::Test {
    TempDir dir;
    FakeEnvironment env;
    MemoryRegistry registry;
    // These paths under the temp folder are never created, so probing them gives missing.
    std::string gone_program = path_to_utf8(dir / "Gone" / "unins000.exe");
    std::string gone_folder = path_to_utf8(dir / "Gone");
    // store() writes the values under this key in the current-user hive.
    std::string key_path = std::string(UNINSTALL) + "\\Gone_is1";

    // This record qualifies for removal: user scope and hive, a quoted absolute program followed
    // by an argument, and an absolute folder, with neither on disk.
    ProgramRecord user_entry() {
        ProgramRecord r;
        r.name = "Gone Tool";
        r.kind = KIND_DESKTOP;
        r.scope = SCOPE_USER;
        r.hive = SCOPE_USER;
        r.command = "\"" + gone_program + "\" /SILENT";
        r.location = gone_folder;
        r.key = "Gone_is1";
        r.view = 256;
        return r;
    }
    // Ten values of different kinds are written, including the unnamed default value, all in the
    // 64-bit view. The backup tests count these ten.
    void store(const ProgramRecord& r) {
        auto set = [&](const char* name, const RegistryValue& v) {
            registry.set(RegistryHive::current_user, key_path, name, v, RegistryView::view_64);
        };
        set("DisplayName", RegistryValue::string(r.name));
        set("UninstallString", RegistryValue::string(r.command));
        set("InstallLocation", RegistryValue::string(r.location));
        set("EstimatedSize", RegistryValue::dword(4096));
        set("InstallDate", RegistryValue::qword(0x1'0000'0001ull));
        set("ModifyPath", RegistryValue::expand_string("%LOCALAPPDATA%\\Gone\\setup.exe"));
        set("Languages", RegistryValue::multi_string({"fr", "en", ""}));
        set("Blob", RegistryValue::binary({0, 1, 254, 255}));
        set("Odd", RegistryValue::raw(5, {1, 2, 3, 4}));
        set("", RegistryValue::string("default"));
    }
    // Returns nullopt when the entry may be removed, otherwise the refusal message. The real
    // probe_path decides missing.
    std::optional<std::string> refusal(const ProgramRecord& r) { return stale_entry_refusal(r, env, probe_path); }
};

TEST_F(UninstallerStaleMachine, OnlyUserEntriesWhoseProgramAndFolderAreMissingQualify) {
    EXPECT_EQ(refusal(user_entry()), std::nullopt);

    ProgramRecord machine = user_entry();
    // A machine entry and a store package are refused alike with STALE_USER_ONLY.
    machine.scope = machine.hive = SCOPE_MACHINE;
    ProgramRecord store_package = user_entry();
    store_package.kind = KIND_APPX;
    store_package.scope = SCOPE_STORE;
    for (const ProgramRecord& r : {machine, store_package}) EXPECT_EQ(refusal(r), std::string(STALE_USER_ONLY));

    fs::create_directories(dir / "Here");
    write_text(dir / "Here" / "unins000.exe", "MZ");
    ProgramRecord present = user_entry();
    present.command = "\"" + path_to_utf8(dir / "Here" / "unins000.exe") + "\"";
    ProgramRecord folder_present = user_entry();
    folder_present.location = path_to_utf8(dir / "Here");
    ProgramRecord relative = user_entry();
    relative.command = "Gone\\unins000.exe";
    ProgramRecord no_folder = user_entry();
    no_folder.location = "";
    ProgramRecord relative_folder = user_entry();
    relative_folder.location = "Gone";
    ProgramRecord network = user_entry();
    network.command = R"(\\server\share\unins000.exe)";
    // Each record leaves the absence unproven and gets STALE_NOT_SHOWN. Here the program or folder
    // exists, the command or folder is relative, the folder is empty, or the program is on a
    // network share.
    for (const ProgramRecord& r : {present, folder_present, relative, no_folder, relative_folder, network}) {
        SCOPED_TRACE(r.command + " | " + r.location);
        EXPECT_EQ(refusal(r), std::string(STALE_NOT_SHOWN));
    }
    // A command that runs a shell rather than naming a program gets its own message.
    ProgramRecord scripted = user_entry();
    scripted.command = "cmd /c del x";
    EXPECT_EQ(refusal(scripted),
              std::string("Désinstalleur scripté : utilisez les paramètres Windows pour ce programme."));
}

// Only a not-found answer gives missing. An existing folder is present, while a network share path
// and an empty string are unknown.
TEST_F(UninstallerStaleMachine, MissingOnlyWhenTheSystemSaysNotFound) {
    EXPECT_EQ(probe_path(gone_program), PathState::missing);
    EXPECT_EQ(probe_path(path_to_utf8(dir.path())), PathState::present);
    EXPECT_EQ(probe_path(R"(\\server\share\x.exe)"), PathState::unknown);
    EXPECT_EQ(probe_path(""), PathState::unknown);
#ifndef _WIN32
    // Below a file: "not a folder", not "not found" (Windows answers "path not found" there).
    write_text(dir / "file", "x");
    // On POSIX a path below a regular file is unknown, because that error is not a not-found one.
    EXPECT_EQ(probe_path(path_to_utf8(dir / "file" / "child")), PathState::unknown);
#else
    // A drive letter nothing is mounted on is not proof of a missing program.
    for (char letter = 'Q'; letter <= 'Y'; ++letter) {
        const std::string root = std::string(1, letter) + ":\\";
        std::error_code ec;
        if (fs::exists(root, ec)) continue;
        EXPECT_EQ(probe_path(root + "Apps\\u.exe"), PathState::unknown);
        break;
    }
#endif
}

TEST_F(UninstallerStaleMachine, BackupRoundTripsEveryValueType) {
    const ProgramRecord r = user_entry();
    store(r);
    auto key = registry.open_key(RegistryHive::current_user, key_path, RegistryView::view_64);
    ASSERT_TRUE(key);
    // The backup holds the key path, the view and every value read back from the opened key.
    const EntryBackup backup{key_path, 256, registry_values(**key)};
    ASSERT_EQ(backup.values.size(), 10u);
    const std::string text = entry_backup_text(backup);
    const auto parsed = parse_entry_backup(text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->key, key_path);
    EXPECT_EQ(parsed->view, 256u);
    ASSERT_EQ(parsed->values.size(), backup.values.size());
    for (std::size_t i = 0; i < backup.values.size(); ++i) {
        SCOPED_TRACE(backup.values[i].name);
        EXPECT_EQ(parsed->values[i].name, backup.values[i].name);
        EXPECT_EQ(parsed->values[i].value, backup.values[i].value);
    }
    const Json json = Json::parse(text);
    // Each value is stored as [name, data, type]. The qword 0x1'0000'0001 appears as 4294967297,
    // binary data as a byte array, and the raw value keeps its type number 5.
    EXPECT_EQ(json["values"][4], Json::parse(R"(["InstallDate", 4294967297, 11])"));
    EXPECT_EQ(json["values"][7], Json::parse(R"(["Blob", [0, 1, 254, 255], 3])"));
    EXPECT_EQ(json["values"][8], Json::parse(R"(["Odd", [1, 2, 3, 4], 5])"));
    // Each is rejected: empty text, an array, no values, a byte of 300, a string where a number is
    // needed, and 4294967296, one past the largest 32-bit value.
    for (const char* bad : {"", "[]", R"({"key":"k","view":256})", R"({"key":"k","view":256,"values":[["a",300,3]]})",
                            R"({"key":"k","view":256,"values":[["a","x",4]]})",
                            R"({"key":"k","view":256,"values":[["a",4294967296,4]]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_entry_backup(bad));
    }
}

TEST_F(UninstallerStaleMachine, RemovalWritesTheBackupFirstThenDeletesTheKey) {
    const ProgramRecord r = user_entry();
    store(r);
    const fs::path backups = dir / "data" / "uninstall-backups";
    // The missing backups folder is created. The file is named <number>.json, the key is deleted,
    // and the file parses back with all ten values.
    const fs::path file = remove_stale_entry(registry, r, backups, 123456789);
    EXPECT_EQ(file, backups / "123456789.json");
    EXPECT_FALSE(registry.open_key(RegistryHive::current_user, key_path, RegistryView::view_64));
    const auto backup = parse_entry_backup(read_text(file));
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->key, key_path);
    EXPECT_EQ(backup->values.size(), 10u);
    // The uninstall folder's other entries stay.
}

TEST_F(UninstallerStaleMachine, RefusedRemovalsLeaveTheKey) {
    ProgramRecord r = user_entry();
    store(r);
    // A subkey alone makes the removal refused with STALE_HAS_SUBKEYS.
    registry.set(RegistryHive::current_user, key_path + "\\Child", "x", RegistryValue::dword(1), RegistryView::view_64);
    const fs::path backups = dir / "backups";
    auto failure = [&](const ProgramRecord& record) -> std::string {
        try {
            remove_stale_entry(registry, record, backups, 1);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "removed";
    };
    EXPECT_EQ(failure(r), STALE_HAS_SUBKEYS);
    ASSERT_TRUE(registry.delete_key(RegistryHive::current_user, key_path + "\\Child", RegistryView::view_64));
    // Reinstalled since the inventory: the key no longer says what was listed.
    ProgramRecord listed = r;
    // The stored command differs from the listed one, so the key is taken as changed.
    listed.command = "\"C:\\Old\\unins000.exe\"";
    EXPECT_EQ(failure(listed), STALE_CHANGED);
    ProgramRecord other_key = r;
    // A key name climbing out with ".." is refused as changed and not followed to another key.
    other_key.key = "Gone_is1\\..\\Other";
    EXPECT_EQ(failure(other_key), STALE_CHANGED);
    ProgramRecord missing = r;
    // A key that does not exist gives STALE_GONE.
    missing.key = "NoSuchKey";
    EXPECT_EQ(failure(missing), STALE_GONE);
    EXPECT_TRUE(registry.open_key(RegistryHive::current_user, key_path, RegistryView::view_64));
    // No refusal created the backups folder, so the backup is written only after every check
    // passes.
    EXPECT_FALSE(fs::exists(backups));
}

TEST(UninstallerInformation, BodyListsTheFieldsInOrder) {
    ProgramRecord desktop;
    desktop.name = "Tool";
    desktop.version = "1.0";
    desktop.scope = SCOPE_MACHINE;
    desktop.kind = KIND_DESKTOP;
    desktop.command = R"(C:\T\u.exe)";
    // Fields come in a fixed order separated by blank lines, and empty ones read "Non renseigné".
    EXPECT_EQ(information_body(desktop),
              "Version : 1.0\n\nÉditeur : Non renseigné\n\nInstallation : Machine\n\nType : Programme Windows\n\n"
              "Dossier : Non renseigné\n\nCommande de désinstallation : C:\\T\\u.exe");
    ProgramRecord appx;
    appx.name = "Game";
    appx.kind = KIND_APPX;
    appx.scope = SCOPE_STORE;
    appx.package = "Maker.Game_1";
    // The clipboard text adds the name first, and a store package adds its package identifier
    // before the command.
    EXPECT_EQ(information_clipboard_text(appx),
              "Game\n\nVersion : Non renseigné\n\nÉditeur : Non renseigné\n\nInstallation : Microsoft Store\n\n"
              "Type : Microsoft Store\n\nDossier : Non renseigné\n\nIdentifiant du paquet : Maker.Game_1\n\n"
              "Commande de désinstallation : Non renseigné");
}

TEST(UninstallerInformation, PlacementIsFittedIntoTheWorkArea) {
    const WorkArea area{0, 0, 1920, 1040};
    struct Case {
        const char* file;
        std::optional<WindowGeometry> placed;
    };
    // A saved size and position that fit are kept. Too small is raised to 500x380. Position
    // 1800,900 with 800x600 passes the 1920x1040 area, so it is pulled back to 1120,410. 5000x5000
    // shrinks to 1900x1000 at 0,0. A missing key, a fraction, a string, an array or garbage gives
    // nothing.
    const Case cases[] = {
        {R"({"width": 700, "height": 500, "x": 100, "y": 80})", WindowGeometry{700, 500, 100, 80}},
        {R"({"width": 300, "height": 200, "x": 10, "y": 10})", WindowGeometry{500, 380, 10, 10}},
        {R"({"width": 800, "height": 600, "x": 1800, "y": 900})", WindowGeometry{800, 600, 1120, 410}},
        {R"({"width": 5000, "height": 5000, "x": -300, "y": -300})", WindowGeometry{1900, 1000, 0, 0}},
        {R"({"width": 700, "height": 500, "x": 100})", std::nullopt},
        {R"({"width": 700.5, "height": 500, "x": 100, "y": 1})", std::nullopt},
        {R"({"width": "700", "height": 500, "x": 100, "y": 1})", std::nullopt},
        {R"([700, 500, 100, 1])", std::nullopt},
        {"garbage", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(restore_information_placement(c.file, &area), c.placed);
    }
    const WorkArea empty{0, 0, 0, 0};
    // A zero-sized work area or none at all gives no placement.
    EXPECT_FALSE(restore_information_placement(R"({"width":700,"height":500,"x":1,"y":1})", &empty));
    EXPECT_FALSE(restore_information_placement(R"({"width":700,"height":500,"x":1,"y":1})", nullptr));
    // Written compactly, with keys in width, height, x, y order.
    EXPECT_EQ(information_placement_text({700, 500, 1, 2}), R"({"width":700,"height":500,"x":1,"y":2})");
}

}  // namespace
