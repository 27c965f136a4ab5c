// The link test on this machine's file system: symbolic links, entries that
// cannot be examined, and mount points.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "os/linked.h"
#include "testing/fake_environment.h"

using velmora::os::linked;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

TEST(LinkedLinux, PlainEntriesAreNotLinked) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    write_text(dir / "file", "x");
    EXPECT_FALSE(linked(dir / "folder"));
    EXPECT_FALSE(linked(dir / "file"));
    EXPECT_FALSE(linked(dir.path()));
    EXPECT_FALSE(linked("/"));
}

TEST(LinkedLinux, LinksAndUnexaminableEntriesAre) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    fs::create_directory_symlink(dir / "folder", dir / "to-folder");
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(linked(dir / "to-folder"));
    // A trailing separator would make lstat follow the link.
    EXPECT_TRUE(linked(fs::path((dir / "to-folder").string() + "/")));
    EXPECT_TRUE(linked(dir / "dangling"));
    EXPECT_TRUE(linked(dir / "missing"));
    EXPECT_TRUE(linked(""));
}

TEST(LinkedLinux, MountPointsAreLinked) {
    struct stat root {
    }, proc{};
    if (::stat("/", &root) != 0 || ::stat("/proc", &proc) != 0 || root.st_dev == proc.st_dev)
        GTEST_SKIP() << "/proc is not a separate file system here";
    EXPECT_TRUE(linked("/proc"));
    // A folder of that file system below its root is not.
    EXPECT_FALSE(linked(fs::path("/proc") / std::to_string(::getpid())));
}
