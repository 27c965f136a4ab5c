// Leftover folders and their quarantine, and the walks that refuse linked
// entries. Links are marked by the test (a set of paths) so that the same
// cases run where symbolic links cannot be made.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

#include "core/app/config.h"
#include "core/app/file_tree.h"
#include "core/app/platform.h"
#include "core/uninstaller/residue.h"
#include "testing/fake_environment.h"

using namespace velmora;
using namespace velmora::uninstaller;
using velmora::testing::FakeEnvironment;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

namespace {

// A link test over marked paths; a marked path "cannot be examined" just the same.
struct MarkedLinks {
    // Both the lookup and mark() normalise the path lexically, so "a/./b" and "a/b" count as the
    // same marked entry.
    std::set<fs::path> marked;
    // The closure captures this rather than a copy of the set, so marks added after test() is
    // called are still seen, as the changed-folder test needs. The MarkedLinks must outlive every
    // LinkTest it hands out.
    LinkTest test() {
        return [this](const fs::path& p) { return marked.count(p.lexically_normal()) > 0; };
    }
    void mark(const fs::path& p) { marked.insert(p.lexically_normal()); }
};

// Reduces each path to "parent/name" so a candidate's root shows in the expectation. For example,
// Local/my-tool-2 becomes "Local/my-tool-2".
std::vector<std::string> names_of(const std::vector<fs::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
        out.push_back(path_to_utf8(p.parent_path().filename()) + "/" + path_to_utf8(p.filename()));
    return out;
}

// Letters are lowercased and digits kept, while spaces, hyphens and parentheses are dropped.
// Accented letters are dropped too, not folded: "Éditeur Ünï (x64)" loses É, Ü and ï and gives
// "diteurnx64".
TEST(UninstallerResidue, NormalisesNames) {
    EXPECT_EQ(normalise_name("My Tool 2"), "mytool2");
    EXPECT_EQ(normalise_name("my-tool-2"), "mytool2");
    EXPECT_EQ(normalise_name("7-Zip"), "7zip");
    EXPECT_EQ(normalise_name("Éditeur Ünï (x64)"), "diteurnx64");
}

// A machine with the four roots and the app data folder inside LOCALAPPDATA.
struct UninstallerResidueMachine : ::testing::Test {
    TempDir dir;
    FakeEnvironment env;
    MarkedLinks links;
    // The roots are sibling folders named after the matching Windows folders, so names_of output
    // reads like a real machine.
    fs::path local = dir / "Local", roaming = dir / "Roaming", program_files = dir / "Program Files",
             program_files_x86 = dir / "Program Files (x86)";
    // The app data folder sits two levels below the Local root, so its parent is also a folder
    // directly under a root.
    fs::path app_data = local / "Kestrane" / "Velmora 2026";

    // Every root and the app data folder are created before the environment points at them. Tests
    // then erase, blank or redirect variables one by one.
    void SetUp() override {
        for (const fs::path& p : {local, roaming, program_files, program_files_x86, app_data})
            fs::create_directories(p);
        env.vars = {{"LOCALAPPDATA", path_to_utf8(local)},
                    {"APPDATA", path_to_utf8(roaming)},
                    {"ProgramFiles", path_to_utf8(program_files)},
                    {"ProgramFiles(x86)", path_to_utf8(program_files_x86)}};
    }
    // Only name and kind are set; the residue tests need nothing else from the record.
    ProgramRecord app(const std::string& name) {
        ProgramRecord r;
        r.name = name;
        r.kind = KIND_DESKTOP;
        return r;
    }
    // Always uses the fixture's app_data and the current marks, so links must be marked before the
    // call for it to see them.
    std::vector<fs::path> candidates(const std::string& name) {
        return residue_candidates(app(name), env, app_data, links.test());
    }
    // Each folder gets a settings.ini, so the link walk has an entry below the folder to check and
    // the moves have content to carry.
    fs::path folder(const fs::path& p) {
        fs::create_directories(p);
        write_text(p / "settings.ini", "x=1");
        return p;
    }
};

// Both folders normalise to "7zip", the same as the name, yet nothing is proposed: a normalised
// name this short is never matched.
TEST_F(UninstallerResidueMachine, ShortNamesNeverMatch) {
    folder(local / "7-Zip");
    folder(program_files / "7zip");
    EXPECT_TRUE(candidates("7-Zip").empty());
}

// Only folders directly under a root whose normalised name equals the program's count. "MyTool"
// and "MyTool2 Backup" are near misses, the Roaming "My Tool 2" is a file, and Sub/MyTool2 is one
// level too deep. The expected order Local, then Program Files, follows the roots, not creation
// order.
TEST_F(UninstallerResidueMachine, MatchesWholeNormalisedNamesOfFoldersInRootOrder) {
    folder(program_files / "MyTool2");
    folder(local / "my-tool-2");
    folder(roaming / "MyTool");
    folder(roaming / "MyTool2 Backup");
    write_text(roaming / "My Tool 2", "a file, not a folder");
    folder(local / "Sub" / "MyTool2");  // not directly under a root
    EXPECT_EQ(names_of(candidates("My Tool 2")),
              (std::vector<std::string>{"Local/my-tool-2", "Program Files/MyTool2"}));
}

// One folder is itself marked, the other holds a marked file two levels down. Both are refused, so
// the check covers the folder and every entry below it.
TEST_F(UninstallerResidueMachine, LinkedFoldersAndFoldersHoldingLinksAreRefused) {
    const fs::path itself = folder(local / "MyTool2");
    const fs::path deep = folder(roaming / "MyTool2");
    const fs::path clean = folder(program_files / "MyTool2");
    folder(deep / "a" / "b");
    links.mark(itself);
    links.mark(deep / "a" / "b" / "settings.ini");
    EXPECT_EQ(candidates("My Tool 2"), (std::vector<fs::path>{clean}));
}

// LOCALAPPDATA is moved down the app data path in turn. The folder directly under the root is then
// its parent, the folder itself, and then its "quarantine" child, and each is refused.
// "Quarantine" still matches the lowercase folder after normalisation.
TEST_F(UninstallerResidueMachine, TheAppDataFolderItsParentsAndContentsAreNeverProposed) {
    // "Kestrane" is the app data folder's parent, "Velmora 2026" the folder itself.
    EXPECT_TRUE(candidates("Kestrane").empty());
    env.vars["LOCALAPPDATA"] = path_to_utf8(local / "Kestrane");
    EXPECT_TRUE(candidates("Velmora 2026").empty());
    env.vars["LOCALAPPDATA"] = path_to_utf8(app_data);
    folder(app_data / "quarantine");
    EXPECT_TRUE(candidates("Quarantine").empty());
    // Another folder of the same parent is fine.
    env.vars["LOCALAPPDATA"] = path_to_utf8(local / "Kestrane");
    // A sibling of the app data folder under the same parent is accepted, so the refusal is
    // limited to the app data path.
    folder(local / "Kestrane" / "Other Tool");
    EXPECT_EQ(candidates("Other Tool").size(), 1u);
}

// An erased variable and an empty one both skip their root. A variable naming a folder that does
// not exist throws runtime_error instead of being skipped.
TEST_F(UninstallerResidueMachine, UnsetRootsArePassedOverAndUnreadableRootsFail) {
    env.vars.erase("ProgramFiles(x86)");
    env.vars["APPDATA"] = "";
    folder(program_files / "Tool Five");
    EXPECT_EQ(candidates("Tool Five").size(), 1u);
    env.vars["APPDATA"] = path_to_utf8(dir / "does-not-exist");
    EXPECT_THROW(candidates("Tool Five"), std::runtime_error);
}

TEST_F(UninstallerResidueMachine, QuarantineMovesEachFolderAndWritesTheRestoreList) {
    const fs::path a = folder(local / "MyTool2");
    const fs::path b = folder(roaming / "My Tool 2");
    write_text(b / "é.txt", "ü");
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const ProgramRecord record = app("My Tool 2");
    // The last field is used as the quarantine folder's name, as the expected path below shows.
    QuarantinePlan plan{record, candidates("My Tool 2"), env, app_data, links.test(), 1700000000123456789ull};
    plan.progress = [&](std::size_t done, std::size_t total) { progress.emplace_back(done, total); };
    // Each folder lands in quarantine/<number>/<index>-<folder name>. The index prefix keeps
    // folders with the same name from different roots apart.
    const fs::path q = quarantine_residue(plan);
    EXPECT_EQ(q, app_data / "quarantine" / "1700000000123456789");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(read_text(q / "0-MyTool2" / "settings.ini"), "x=1");
    EXPECT_EQ(read_text(q / "1-My Tool 2" / "é.txt"), "ü");
    // restore.json is an array with one object per moved folder, in candidate order, holding its
    // original and quarantine paths.
    const Json manifest = Json::parse(read_text(q / "restore.json"));
    ASSERT_EQ(manifest.size(), 2u);
    EXPECT_EQ(manifest[0]["original"], path_to_utf8(a));
    EXPECT_EQ(manifest[0]["quarantine"], path_to_utf8(q / "0-MyTool2"));
    EXPECT_EQ(manifest[1]["original"], path_to_utf8(b));
    // The file is pretty-printed with an indent of 2, and non-ASCII text is written as UTF-8, not
    // escaped.
    EXPECT_NE(read_text(q / "restore.json").find("\n  {"), std::string::npos);  // indent 2, UTF-8 as is
    EXPECT_NE(read_text(q / "restore.json").find("My Tool 2"), std::string::npos);
    // Progress is reported once before any move and once after each one: (0,2), (1,2), (2,2) for
    // two folders.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {1, 2}, {2, 2}}));
    // The same time twice: the folder exists, nothing moves.
    folder(local / "MyTool2");
    plan.candidates = candidates("My Tool 2");
    EXPECT_THROW(quarantine_residue(plan), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(local / "MyTool2" / "settings.ini"));
}

TEST_F(UninstallerResidueMachine, AFolderThatChangedStopsTheMoveAndEarlierMovesStayListed) {
    const fs::path a = folder(local / "MyTool2");
    const fs::path b = folder(roaming / "MyTool2");
    const ProgramRecord record = app("My Tool 2");
    // Candidates are taken before the mark is placed, so the folder changes between listing and
    // moving.
    QuarantinePlan plan{record, candidates("My Tool 2"), env, app_data, links.test(), 42};
    // A junction appears in the second folder after the question.
    links.mark(b / "settings.ini");
    try {
        quarantine_residue(plan);
        FAIL() << "the changed folder was moved";
    } catch (const std::runtime_error& e) {
        // The message is compared by content with FOLDER_CHANGED.
        EXPECT_STREQ(e.what(), FOLDER_CHANGED);
    }
    const fs::path q = app_data / "quarantine" / "42";
    // The first folder was already moved when the second failed its recheck. The second stays in
    // place, and restore.json still lists the first, so the manifest is written even when the run
    // stops.
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b / "settings.ini"));
    const Json manifest = Json::parse(read_text(q / "restore.json"));
    ASSERT_EQ(manifest.size(), 1u);
    EXPECT_EQ(manifest[0]["original"], path_to_utf8(a));
}

TEST_F(UninstallerResidueMachine, MovesAcrossVolumesCopyThenDelete) {
    const fs::path a = folder(local / "MyTool2");
    folder(a / "nested" / "deeper");
    write_text(a / "nested" / "deeper" / "data.bin", std::string(100000, 'z'));
    const ProgramRecord record = app("My Tool 2");
    QuarantinePlan plan{record, candidates("My Tool 2"), env, app_data, links.test(), 7};
    int renames = 0;
    // Every rename reports a cross-device error, which sends the move down the copy-then-delete
    // path. renames == 1 shows a single rename attempt for the one folder.
    plan.rename = [&](const fs::path&, const fs::path&) {
        ++renames;
        return std::make_error_code(std::errc::cross_device_link);
    };
    const fs::path q = quarantine_residue(plan);
    EXPECT_EQ(renames, 1);
    EXPECT_FALSE(fs::exists(a));
    // The nested 100000-byte file arrives whole, so the copy recurses through subfolders.
    EXPECT_EQ(read_text(q / "0-MyTool2" / "nested" / "deeper" / "data.bin").size(), 100000u);
}

TEST(LinkedWalk, CopyRefusesALinkedEntryAndLeavesNothingHalfDone) {
    TempDir dir;
    MarkedLinks links;
    const fs::path from = dir / "from";
    fs::create_directories(from / "sub");
    write_text(from / "a.txt", "a");
    write_text(from / "sub" / "b.txt", "b");
    links.mark(from / "sub" / "b.txt");
    // Forcing the copy path lets the walk meet the marked file during copying.
    auto no_rename = [](const fs::path&, const fs::path&) {
        return std::make_error_code(std::errc::cross_device_link);
    };
    // The copy throws LinkedEntryError, leaves no destination folder behind and deletes nothing
    // from the source.
    EXPECT_THROW(move_folder(from, dir / "to", links.test(), no_rename), LinkedEntryError);
    EXPECT_FALSE(fs::exists(dir / "to"));
    EXPECT_EQ(read_text(from / "sub" / "b.txt"), "b");
    EXPECT_EQ(read_text(from / "a.txt"), "a");
}

TEST(LinkedWalk, RemoveNeverDeletesOrEntersALinkedEntry) {
    TempDir dir;
    MarkedLinks links;
    fs::create_directories(dir / "tree" / "junction");
    write_text(dir / "tree" / "junction" / "target-file", "keep");
    write_text(dir / "tree" / "plain.txt", "x");
    links.mark(dir / "tree" / "junction");
    // The removal throws on the marked folder and neither deletes it nor enters it, so the file
    // inside survives.
    EXPECT_THROW(remove_tree_unlinked(dir / "tree", links.test()), LinkedEntryError);
    EXPECT_EQ(read_text(dir / "tree" / "junction" / "target-file"), "keep");
    EXPECT_TRUE(tree_holds_link(dir / "tree", links.test()));
    // Once the marks are cleared, the same tree reports no link and is removed completely.
    links.marked.clear();
    EXPECT_FALSE(tree_holds_link(dir / "tree", links.test()));
    remove_tree_unlinked(dir / "tree", links.test());
    EXPECT_FALSE(fs::exists(dir / "tree"));
}

TEST(LinkedWalk, ARenameOnTheSameVolumeIsTheMove) {
    TempDir dir;
    MarkedLinks links;
    fs::create_directories(dir / "from");
    write_text(dir / "from" / "x", "1");
    // Only a cross-device error falls back to copying. A refusal like permission_denied is thrown
    // as filesystem_error and the source stays whole.
    auto denied = [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::permission_denied); };
    EXPECT_THROW(move_folder(dir / "from", dir / "to", links.test(), denied), fs::filesystem_error);
    EXPECT_TRUE(fs::exists(dir / "from" / "x"));
    // With no rename given, the default one is used and the move succeeds on the same volume.
    move_folder(dir / "from", dir / "to", links.test());
    EXPECT_EQ(read_text(dir / "to" / "x"), "1");
}

// The first argument is tested against the second. Case is ignored, a trailing separator is
// ignored, and a path counts as within itself. Matching is by whole components ("/a/bc" is not in
// "/a/b"), and a parent is not within its child.
TEST(LinkedWalk, PathsWithinCompareWithoutCase) {
    EXPECT_TRUE(path_within("/a/B/c", "/a/b"));
    EXPECT_TRUE(path_within("/a/b", "/a/b/"));
    EXPECT_FALSE(path_within("/a/bc", "/a/b"));
    EXPECT_FALSE(path_within("/a", "/a/b"));
}

}  // namespace
