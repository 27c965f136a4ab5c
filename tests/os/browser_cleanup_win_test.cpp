// The cleanup's file calls on Windows: junctions and symbolic links seen as
// reparse points (skipped where Wine cannot make them), a file held open
// without FILE_SHARE_DELETE, and the running test child in the process names.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "core/app/launcher.h"
#include "core/tools/browser_cleanup.h"
#include "os/factory.h"
#include "os/file_access_factory.h"
#include "os/process_table_factory.h"
#include "os/win/unique_handle.h"
#include "testing/cleanup_tree.h"
#include "testing/fake_process_table.h"
#include "testing/test_child_win.h"
#include "win_paths.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::CleanupTree;
using velmora::testing::FakeProcessTable;
namespace fs = std::filesystem;

TEST(BrowserCleanupFilesWin, JunctionIsAReparsePointAndNeverEntered) {
    CleanupTree tree;
    const fs::path precious = tree.file("outside/precious", 10);
    tree.file("Edge/Default/Code Cache/own", 10);
    if (!velmora::testing::make_junction(tree / "Edge/Default/Cache", tree / "outside"))
        GTEST_SKIP() << "junctions cannot be made here (error " << ::GetLastError() << ")";
    auto files = os::make_file_access();
    EXPECT_TRUE(files->linked(tree / "Edge/Default/Cache"));
    EXPECT_EQ(files->stat(tree / "Edge/Default/Cache")->kind, EntryKind::linked);
    const auto listed = files->list(tree / "Edge/Default");
    ASSERT_TRUE(listed);
    for (const FolderEntry& entry : *listed) {
        SCOPED_TRACE(entry.name.string());
        EXPECT_EQ(entry.info.kind, entry.name == "Cache" ? EntryKind::linked : EntryKind::folder);
    }
    EXPECT_FALSE(files->list(tree / "Edge/Default/Cache"));
    const auto rows = analyze(*files, {{"Edge", tree / "Edge", {}}});
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].files.size(), 1u);
    EXPECT_EQ(rows[0].files[0].path.filename(), "own");
    // Paths compare without case, as Windows names them.
    int seen = 0;
    EXPECT_TRUE(files_under(*files, tree / "EDGE/default/code cache", tree / "Edge", [&](const FoundFile&) {
                    ++seen;
                    return true;
                }).ok());
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(fs::exists(precious));
}

TEST(BrowserCleanupFilesWin, JunctionMadeAfterTheAnalysisIsNotFollowed) {
    CleanupTree tree;
    const fs::path cached = tree.file("Chrome/Default/Cache/a/f", 10);
    const fs::path decoy = tree.file("outside/f", 10);
    fs::last_write_time(decoy, fs::last_write_time(cached));
    auto files = os::make_file_access();
    const auto rows = analyze(*files, {{"Chrome", tree / "Chrome", {}}});
    ASSERT_EQ(rows.size(), 1u);
    fs::remove_all(tree / "Chrome/Default/Cache/a");
    if (!velmora::testing::make_junction(tree / "Chrome/Default/Cache/a", tree / "outside"))
        GTEST_SKIP() << "junctions cannot be made here (error " << ::GetLastError() << ")";
    FakeProcessTable processes;
    const CleanResult result = clean({*files, &processes}, rows);
    EXPECT_EQ(result.removed, 0u);
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_TRUE(fs::exists(decoy));
}

TEST(BrowserCleanupFilesWin, SymbolicLinkIsAReparsePoint) {
    CleanupTree tree;
    const fs::path target = tree.file("outside/precious", 10);
    tree.folder("Cache");
    if (!::CreateSymbolicLinkW((tree / "Cache/link").c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "symbolic links cannot be made here (error " << ::GetLastError() << ")";
    auto files = os::make_file_access();
    EXPECT_TRUE(files->linked(tree / "Cache/link"));
    // Wine may not examine the link at all, which leaves it alone just the same.
    const auto info = files->stat(tree / "Cache/link");
    if (info) EXPECT_EQ(info->kind, EntryKind::linked);
    const auto listed = files->list(tree / "Cache");
    ASSERT_TRUE(listed);
    // Windows lists it as a reparse point; Wine may leave it out.
    EXPECT_LE(listed->size(), 1u);
    for (const FolderEntry& entry : *listed) EXPECT_EQ(entry.info.kind, EntryKind::linked);
    int seen = 0;
    EXPECT_TRUE(files_under(*files, tree / "Cache", tree.path(), [&](const FoundFile&) {
                    ++seen;
                    return true;
                }).ok());
    EXPECT_EQ(seen, 0);
    EXPECT_TRUE(fs::exists(target));
}

TEST(BrowserCleanupFilesWin, FileOpenWithoutShareDeleteIsSkippedWithTheSystemsMessage) {
    CleanupTree tree;
    const fs::path locked = tree.file("Chrome/Default/Cache/locked", 10);
    const fs::path free = tree.file("Chrome/Default/Cache/free", 10);
    auto files = os::make_file_access();
    const auto rows = analyze(*files, {{"Chrome", tree / "Chrome", {}}});
    ASSERT_EQ(rows.size(), 1u);
    os::win::Handle open(::CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(open);
    FakeProcessTable processes;
    const CleanResult result = clean({*files, &processes}, rows);
    EXPECT_EQ(result.removed, 1u);
    EXPECT_EQ(result.skipped, 1u);
    ASSERT_EQ(result.errors.size(), 1u);
    const std::string prefix = "locked : ";
    EXPECT_EQ(result.errors[0].substr(0, prefix.size()), prefix);
    EXPECT_GT(result.errors[0].size(), prefix.size());
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_FALSE(fs::exists(free));
}

TEST(BrowserCleanupFilesWin, RunningTestChildRefusesItsBrowsersRows) {
    auto launcher = os::make_launcher();
    LaunchOptions options;
    options.stdout_mode = StreamMode::discard;
    auto child = launcher->popen_hidden({velmora::testing::test_child_program(), "sleep", "30000"}, options);
    ASSERT_GT(child->pid(), 0);
    auto table = os::make_process_table();
    bool seen = false;
    for (int i = 0; i < 50 && !seen; ++i) {
        const auto names = running_process_names(*table);
        ASSERT_TRUE(names);
        seen = names->count("velmora_test_child.exe") > 0;
        if (!seen) ::Sleep(20);
    }
    EXPECT_TRUE(seen);

    CleanupTree tree;
    const fs::path history = tree.file("Child/Default/History");
    auto files = os::make_file_access();
    const auto rows = analyze(*files, {{"Child", tree / "Child", {}}});
    ASSERT_EQ(rows.size(), 1u);
    const ProcessNames names = {{"Child", {"velmora_test_child.exe"}}};
    CleanOptions clean_options{*files, table.get()};
    clean_options.processes = &names;
    const CleanResult refused = clean(clean_options, rows);
    EXPECT_EQ(refused.removed, 0u);
    EXPECT_EQ(refused.errors, (std::vector<std::string>{"Child ouvert : aucun nettoyage."}));
    EXPECT_TRUE(fs::exists(history));

    child->kill();
    child->wait();
    child.reset();
    // Other tests of the suite may leave copies of the child running: a name
    // that nothing runs under shows the same rows cleaned.
    const ProcessNames absent = {{"Child", {"velmora_no_such_browser.exe"}}};
    clean_options.processes = &absent;
    const CleanResult cleaned = clean(clean_options, rows);
    EXPECT_EQ(cleaned.removed, 1u);
    EXPECT_FALSE(fs::exists(history));
}
