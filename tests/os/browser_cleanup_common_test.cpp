// The cleanup's file facade of this platform on TempDir trees: what a listing
// and a stat report, that deletion takes files only, and a whole analyse and
// clean through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/tools/browser_cleanup.h"
#include "os/file_access_factory.h"
#include "testing/cleanup_tree.h"
#include "testing/fake_process_table.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::CleanupTree;
using velmora::testing::FakeProcessTable;
namespace fs = std::filesystem;

TEST(BrowserCleanupFiles, ListingAndStatReportKindSizeAndTime) {
    CleanupTree tree;
    const fs::path file = tree.file("folder/data", 1234);
    tree.folder("folder/inner");
    auto files = os::make_file_access();
    const auto listed = files->list(tree / "folder");
    ASSERT_TRUE(listed) << listed.error().text;
    ASSERT_EQ(listed->size(), 2u);
    auto entry = [&](const char* name) {
        return *std::find_if(listed->begin(), listed->end(), [&](const FolderEntry& e) { return e.name == name; });
    };
    EXPECT_EQ(entry("data").info.kind, EntryKind::file);
    EXPECT_EQ(entry("data").info.size, 1234u);
    EXPECT_EQ(entry("inner").info.kind, EntryKind::folder);
    const auto info = files->stat(file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, EntryKind::file);
    EXPECT_EQ(info->size, 1234u);
    EXPECT_EQ(info->mtime_ns, entry("data").info.mtime_ns);
    // Nanoseconds since 1970, as the temporary files' age is counted.
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    EXPECT_LT(std::llabs(info->mtime_ns - now), 86400LL * 1000000000LL);
    EXPECT_EQ(files->stat(tree / "folder")->kind, EntryKind::folder);
    EXPECT_FALSE(files->stat(tree / "missing"));
    EXPECT_FALSE(files->list(tree / "missing"));
    EXPECT_FALSE(files->list(file));
}

TEST(BrowserCleanupFiles, RemoveTakesFilesOnly) {
    CleanupTree tree;
    const fs::path file = tree.file("folder/data");
    auto files = os::make_file_access();
    const Result<void> folder = files->remove_file(tree / "folder");
    EXPECT_FALSE(folder);
    EXPECT_TRUE(fs::exists(tree / "folder"));
    EXPECT_TRUE(files->remove_file(file));
    EXPECT_FALSE(fs::exists(file));
    const Result<void> again = files->remove_file(file);
    ASSERT_FALSE(again);
    EXPECT_FALSE(again.error().text.empty());
    EXPECT_TRUE(fs::exists(tree / "folder"));
}

TEST(BrowserCleanupFiles, AnalyseAndCleanThroughThePlatformsCalls) {
    CleanupTree tree;
    tree.file("Edge/Default/Cache/Cache_Data/f_1", 100);
    tree.file("Edge/Default/Cache/Cache_Data/f_2", 200);
    tree.file("Edge/Default/History", 300);
    const fs::path kept = tree.file("Edge/Default/Login Data", 10);
    const fs::path changed = tree.file("Edge/Default/Cookies", 10);
    auto files = os::make_file_access();
    const auto rows = analyze(*files, {{"Edge", tree / "Edge", {}}});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].category, "Cache");
    EXPECT_EQ(rows[0].total_size(), 300u);
    tree.file("Edge/Default/Cookies", 11);
    FakeProcessTable processes;
    const CleanResult result = clean({*files, &processes}, rows);
    EXPECT_EQ(result.removed, 3u);
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_TRUE(result.errors.empty());
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_TRUE(fs::exists(changed));
    EXPECT_TRUE(fs::exists(tree / "Edge/Default/Cache/Cache_Data"));
    EXPECT_FALSE(fs::exists(tree / "Edge/Default/History"));
}
