// The Startup folders' rename on this build's platform (renameat2 with
// RENAME_NOREPLACE on Linux, MoveFileExW without MOVEFILE_REPLACE_EXISTING on
// Windows): an existing target is never replaced.
#include <gtest/gtest.h>

#include "core/tools/startup_items.h"
#include "os/startup_folders_factory.h"
#include "testing/fake_environment.h"

using namespace velmora;
using velmora::testing::FakeEnvironment;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;

TEST(StartupManagerFolders, RenameNeverReplacesAnExistingFile) {
    TempDir dir;
    FakeEnvironment env;
    auto folders = os::make_startup_folders(env);
    write_text(dir / "tool.desktop", "live");
    write_text(dir / "tool.desktop.disabled", "kept");
    // rename returns an error message on failure and nothing on success, so a truthy result here
    // means the rename was refused.
    auto error = folders->rename(dir / "tool.desktop", dir / "tool.desktop.disabled");
    ASSERT_TRUE(error);
    // The error text must name the target that blocked the rename.
    EXPECT_NE(error->find("tool.desktop.disabled"), std::string::npos) << *error;
    EXPECT_EQ(read_text(dir / "tool.desktop"), "live");
    EXPECT_EQ(read_text(dir / "tool.desktop.disabled"), "kept");

    // Once the target is gone, the same rename must succeed and move the content across.
    std::filesystem::remove(dir / "tool.desktop.disabled");
    EXPECT_FALSE(folders->rename(dir / "tool.desktop", dir / "tool.desktop.disabled"));
    EXPECT_EQ(read_text(dir / "tool.desktop.disabled"), "live");
    EXPECT_FALSE(std::filesystem::exists(dir / "tool.desktop"));
    // A missing source file must also produce an error rather than pass silently.
    EXPECT_TRUE(folders->rename(dir / "gone.desktop", dir / "other.desktop")) << "a missing file is an error";
}
