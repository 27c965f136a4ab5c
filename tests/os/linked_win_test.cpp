// The link test on Windows: plain entries, missing ones, junctions and
// symbolic links (skipped where Wine cannot make them).
#include <gtest/gtest.h>
#include <windows.h>

#include "os/linked.h"
#include "testing/fake_environment.h"
#include "win_paths.h"

using velmora::os::linked;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

TEST(LinkedWin, PlainEntriesAreNotLinkedMissingOnesAre) {
    TempDir dir;
    fs::create_directories(dir / "folder");
    write_text(dir / "file", "x");
    EXPECT_FALSE(linked(dir / "folder"));
    EXPECT_FALSE(linked(dir / "file"));
    // A missing path and the empty path both count as linked, like any entry that cannot be
    // examined.
    EXPECT_TRUE(linked(dir / "missing"));
    EXPECT_TRUE(linked(""));
}

TEST(LinkedWin, JunctionsAreLinked) {
    TempDir dir;
    fs::create_directories(dir / "target");
    write_text(dir / "target" / "inside", "x");
    // GetLastError is read just after make_junction fails, so the skip message gives the reason.
    if (!velmora::testing::make_junction(dir / "junction", dir / "target"))
        GTEST_SKIP() << "junctions cannot be made here (error " << ::GetLastError() << ")";
    EXPECT_TRUE(linked(dir / "junction"));
    // The junction's target is itself a plain folder, so it is not linked.
    EXPECT_FALSE(linked(dir / "target"));
}

TEST(LinkedWin, SymbolicLinksAreLinked) {
    TempDir dir;
    write_text(dir / "target", "x");
    // The unprivileged flag lets the link be made without elevated rights where the system allows
    // it; where creation still fails, the test is skipped.
    if (!::CreateSymbolicLinkW((dir / "link").c_str(), (dir / "target").c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        GTEST_SKIP() << "symbolic links cannot be made here (error " << ::GetLastError() << ")";
    EXPECT_TRUE(linked(dir / "link"));
}
