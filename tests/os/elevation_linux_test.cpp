#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/app/cancel.h"
#include "os/elevation_factory.h"
#include "testing/fake_environment.h"

using namespace velmora;
using velmora::testing::TempDir;

TEST(ElevationLinux, NothingRunsElevatedHere) {
    auto elevation = os::make_elevation();
    EXPECT_FALSE(elevation->supported());
    EXPECT_FALSE(elevation->system_powershell());
    EXPECT_FALSE(elevation->program_files_dir());
    CancelToken cancel = CancelToken::make();
    const ElevatedExit exit = elevation->run_elevated("/bin/true", "", cancel);
    EXPECT_EQ(exit.kind, ElevatedExit::Kind::failed);
    EXPECT_EQ(exit.code, 1);
    EXPECT_FALSE(exit.error.empty());
    cancel.cancel();
    EXPECT_EQ(elevation->run_elevated("/bin/true", "", cancel).kind, ElevatedExit::Kind::cancelled);
}

TEST(ElevationLinux, NewFilesAreMadeExclusivelyForTheOwner) {
    auto elevation = os::make_elevation();
    TempDir dir;
    EXPECT_TRUE(std::filesystem::is_directory(elevation->user_temp_dir()));

    const auto file = dir / "payload.ps1";
    EXPECT_FALSE(elevation->create_new_file(file, "exit 0\n"));
    EXPECT_EQ(velmora::testing::read_text(file), "exit 0\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Whatever is at the name already stays as it is: a file, a link, a dangling link.
    EXPECT_TRUE(elevation->create_new_file(file, "changed"));
    EXPECT_EQ(velmora::testing::read_text(file), "exit 0\n");
    const auto target = dir / "target";
    velmora::testing::write_text(target, "kept");
    std::filesystem::create_symlink(target, dir / "link");
    EXPECT_TRUE(elevation->create_new_file(dir / "link", "planted"));
    EXPECT_EQ(velmora::testing::read_text(target), "kept");
    std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
    EXPECT_TRUE(elevation->create_new_file(dir / "dangling", "planted"));
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}
