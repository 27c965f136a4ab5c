// The firewall's executable search with the Windows link test: a junction is
// never entered, whether it loops back or leads out of the chosen folder.
#include <gtest/gtest.h>
#include <windows.h>

#include "core/network/firewall.h"
#include "os/linked.h"
#include "testing/fake_environment.h"
#include "win_paths.h"

using velmora::network::find_folder_executables;
using velmora::testing::TempDir;
using velmora::testing::write_text;
namespace fs = std::filesystem;

TEST(FirewallWalkWin, JunctionsAreNotEntered) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path()) / "chosen";
    const fs::path outside = fs::canonical(dir.path()) / "outside";
    fs::create_directories(root / "sub");
    fs::create_directories(outside);
    write_text(root / "own.exe", "x");
    write_text(root / "sub" / "inner.EXE", "x");
    write_text(outside / "svchost.exe", "x");
    // Junctions may not be creatable on this file system or account. If either one fails, the test
    // skips and shows GetLastError from the failed call.
    if (!velmora::testing::make_junction(root / "sub" / "loop", root) ||
        !velmora::testing::make_junction(root / "windows", outside))
        GTEST_SKIP() << "junctions cannot be made here (error " << ::GetLastError() << ")";
    // This check shows the walk sees a real link, so the short result below cannot come from the
    // loop being a plain folder.
    ASSERT_TRUE(velmora::os::linked(root / "sub" / "loop"));
    const auto found = find_folder_executables(root, &velmora::os::linked);
    // Entering the loop would list own.exe and inner.EXE again, and entering "windows" would add
    // svchost.exe. Exactly two results shows neither junction was walked.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(fs::path(found[0]).filename(), "own.exe");
    EXPECT_EQ(fs::path(found[1]).filename(), "inner.EXE");
    for (const auto& path : found) {
        EXPECT_EQ(path.find('/'), std::string::npos) << "Windows separators: " << path;
        // rfind with a start of 0 checks only for a prefix. Each path must start with root and not
        // with the verbatim prefix.
        EXPECT_NE(path.rfind("\\\\?\\", 0), 0u) << "no verbatim prefix: " << path;
        EXPECT_EQ(path.rfind(root.string(), 0), 0u) << path;
    }
}

TEST(FirewallWalkWin, NothingUnderTheWindowsFolder) {
    TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    const fs::path windows = base / "Windows";
    fs::create_directories(windows / "System32");
    write_text(windows / "System32" / "svchost.exe", "x");
    // Case differs, as it may between %SystemRoot% and what the dialog gives.
    const fs::path upper = fs::path(base.wstring() + L"\\WINDOWS");
    // The third argument names the Windows folder. Both the folder itself and a folder under it
    // give nothing, even though the case of the name differs.
    EXPECT_TRUE(find_folder_executables(windows, &velmora::os::linked, upper).empty());
    EXPECT_TRUE(find_folder_executables(windows / "System32", &velmora::os::linked, upper).empty());
}
