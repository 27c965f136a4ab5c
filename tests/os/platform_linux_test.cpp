// The Linux environment: the Desktop of xdg-user-dirs and the machine architecture.
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <optional>

#include "os/factory.h"
#include "testing/fake_environment.h"

using namespace velmora;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

// Sets (or unsets) a variable of this process for the test's duration.
class ScopedVariable {
public:
    // The previous value is captured before any change, so the destructor can restore it, or unset
    // the variable if there was none.
    ScopedVariable(const char* name, std::optional<std::string> value) : name(name) {
        if (const char* old = std::getenv(name)) previous = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable() {
        if (previous)
            ::setenv(name, previous->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    // Only the pointer is stored, so the name must outlive this object; string literals do here.
    const char* name;
    std::optional<std::string> previous;
};

}  // namespace

TEST(LinuxEnvironment, DesktopFromUserDirsElseDesktopElseHome) {
    TempDir home;
    ScopedVariable set_home("HOME", home.path().string());
    ScopedVariable no_config("XDG_CONFIG_HOME", std::nullopt);
    auto env = os::make_environment();

    // With neither a user-dirs file nor a Desktop folder, the fallback is the home folder itself.
    EXPECT_EQ(env->desktop(), home.path()) << "no user-dirs file and no Desktop folder";
    std::filesystem::create_directories(home / "Desktop");
    EXPECT_EQ(env->desktop(), home / "Desktop") << "no user-dirs file";

    write_text(
        home / ".config" / "user-dirs.dirs",
        "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_MUSIC_DIR=\"$HOME/Musique\"\n");
    // The file names a folder that does not exist, so Desktop is still used until Bureau is
    // created.
    EXPECT_EQ(env->desktop(), home / "Desktop") << "the named folder does not exist";
    std::filesystem::create_directories(home / "Bureau");
    EXPECT_EQ(env->desktop(), home / "Bureau");

    // XDG_CONFIG_HOME moves the file.
    TempDir config;
    write_text(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + (home / "Moved").string() + "\"\n");
    std::filesystem::create_directories(home / "Moved");
    // Declared last, so it is destroyed first and restores XDG_CONFIG_HOME before HOME.
    ScopedVariable moved("XDG_CONFIG_HOME", config.path().string());
    EXPECT_EQ(env->desktop(), home / "Moved");
}

TEST(LinuxEnvironment, ArchitectureIsTheMachineOfUname) {
    utsname names{};
    ASSERT_EQ(::uname(&names), 0);
    const std::string architecture = os::make_environment()->architecture();
    EXPECT_FALSE(architecture.empty());
    // Must equal the machine field of uname exactly.
    EXPECT_EQ(architecture, names.machine);
}
