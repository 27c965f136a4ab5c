// The firewall's executable search with the Linux link test: symbolic links to
// folders are never entered and a mount point counts as a link.
#include <gtest/gtest.h>

#include "core/network/firewall.h"
#include "os/linked.h"
#include "testing/fake_environment.h"

using velmora::network::find_folder_executables;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

TEST(FirewallWalkLinux, LinkedFoldersAreNotEntered) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path()) / "chosen";
    const fs::path outside = fs::canonical(dir.path()) / "outside";
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
    write_text(root / "own.exe", "x");
    write_text(root / "sub" / "inner.EXE", "x");
    write_text(outside / "svchost.exe", "x");
    fs::create_directory_symlink(root, root / "sub" / "loop");
    fs::create_directory_symlink(outside, root / "linked");
    fs::create_symlink(outside / "svchost.exe", root / "svc.exe");
    const auto found = find_folder_executables(root, &velmora::os::linked);
    EXPECT_EQ(found, (std::vector<std::string>{(root / "own.exe").string(), (root / "sub" / "inner.EXE").string()}));
}
