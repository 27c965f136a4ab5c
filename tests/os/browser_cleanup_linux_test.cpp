// The cleanup's file calls on Linux: links and mount points seen as such, files
// that a process holds open, and the owner of temporary files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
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

namespace {

// Owns a descriptor opened by the test, as a running program would.
struct OpenFile {
    explicit OpenFile(const fs::path& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

}  // namespace

TEST(BrowserCleanupFilesLinux, LinksAreListedAsLinkedAndNeverListed) {
    CleanupTree tree;
    tree.file("outside/precious", 10);
    tree.file("Chrome/Default/Cache/own", 10);
    ASSERT_TRUE(tree.link_folder("Chrome/Default/Cache/to-outside", tree / "outside"));
    fs::create_symlink(tree / "outside/precious", tree / "Chrome/Default/Cache/file-link");
    auto files = os::make_file_access();
    const auto listed = files->list(tree / "Chrome/Default/Cache");
    ASSERT_TRUE(listed);
    for (const FolderEntry& entry : *listed) {
        SCOPED_TRACE(entry.name.string());
        EXPECT_EQ(entry.info.kind, entry.name == "own" ? EntryKind::file : EntryKind::linked);
    }
    // Opening the link itself as a folder is refused.
    EXPECT_FALSE(files->list(tree / "Chrome/Default/Cache/to-outside"));
    EXPECT_EQ(files->stat(tree / "Chrome/Default/Cache/file-link")->kind, EntryKind::linked);

    const auto rows = analyze(*files, {{"Chrome", tree / "Chrome", {}}});
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].files.size(), 1u);
    EXPECT_EQ(rows[0].files[0].path, tree / "Chrome/Default/Cache/own");

    // A linked root or profile gives nothing, and a trailing separator changes nothing.
    ASSERT_TRUE(tree.link_folder("Brave", tree / "Chrome"));
    EXPECT_TRUE(analyze(*files, {{"Brave", tree / "Brave", {}}}).empty());
    EXPECT_TRUE(analyze(*files, {{"Brave", fs::path((tree / "Brave").string() + "/"), {}}}).empty());
    EXPECT_TRUE(files->root_linked(tree / "Brave"));
    EXPECT_FALSE(files->root_linked(tree / "Chrome"));
}

TEST(BrowserCleanupFilesLinux, LinkMadeAfterTheAnalysisIsNotFollowed) {
    CleanupTree tree;
    const fs::path cached = tree.file("Chrome/Default/Cache/a/f", 10);
    const fs::path decoy = tree.file("outside/f", 10);
    auto files = os::make_file_access();
    fs::last_write_time(decoy, fs::last_write_time(cached));
    const auto rows = analyze(*files, {{"Chrome", tree / "Chrome", {}}});
    ASSERT_EQ(rows.size(), 1u);
    fs::remove_all(tree / "Chrome/Default/Cache/a");
    ASSERT_TRUE(tree.link_folder("Chrome/Default/Cache/a", tree / "outside"));
    FakeProcessTable processes;
    const CleanResult result = clean({*files, &processes}, rows);
    EXPECT_EQ(result.removed, 0u);
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_TRUE(fs::exists(decoy));
}

TEST(BrowserCleanupFilesLinux, FileHeldOpenIsSkippedWithTheMessage) {
    CleanupTree tree;
    const fs::path open_one = tree.file("Chrome/Default/Cache/open", 10);
    const fs::path closed_one = tree.file("Chrome/Default/Cache/closed", 10);
    auto files = os::make_file_access();
    const auto rows = analyze(*files, {{"Chrome", tree / "Chrome", {}}});
    ASSERT_EQ(rows.size(), 1u);
    OpenFile held(open_one);
    ASSERT_GE(held.fd, 0);
    const auto ids = files->held_open();
    ASSERT_TRUE(ids);
    EXPECT_TRUE(ids->count(files->stat(open_one)->id));
    EXPECT_FALSE(ids->count(files->stat(closed_one)->id));
    FakeProcessTable processes;
    const CleanResult result = clean({*files, &processes}, rows);
    EXPECT_EQ(result.removed, 1u);
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_EQ(result.errors, (std::vector<std::string>{std::string("open : ") + HELD_OPEN_MESSAGE}));
    EXPECT_TRUE(fs::exists(open_one));
    EXPECT_FALSE(fs::exists(closed_one));
}

TEST(BrowserCleanupFilesLinux, TemporaryFilesOfAnotherUserStayOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    CleanupTree tree;
    const fs::path mine = tree.file("tmp/mine", 10);
    const fs::path theirs = tree.file("tmp/theirs", 10);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    auto files = os::make_file_access();
    const std::int64_t now = files->stat(mine)->mtime_ns + TEMP_MIN_AGE_NS + 1000000000;
    const auto rows = analyze_with_temp(*files, {{}, tree / "tmp"}, now);
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].files.size(), 1u);
    EXPECT_EQ(rows[0].files[0].path, mine);
    EXPECT_EQ(files->user_id(), 0u);
}

TEST(BrowserCleanupFilesLinux, MountPointBelowAWalkIsNotEntered) {
    auto files = os::make_file_access();
    struct stat root {
    }, proc{};
    if (::stat("/", &root) != 0 || ::stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
        GTEST_SKIP() << "/proc is not a separate file system here";
    const auto listed = files->list("/");
    ASSERT_TRUE(listed);
    const auto entry =
        std::find_if(listed->begin(), listed->end(), [](const FolderEntry& e) { return e.name == "proc"; });
    ASSERT_NE(entry, listed->end());
    EXPECT_EQ(entry->info.kind, EntryKind::linked);
    // As the start of a walk, a mount point is a folder like another.
    EXPECT_FALSE(files->root_linked("/proc"));
    EXPECT_TRUE(files->linked("/proc"));
}
