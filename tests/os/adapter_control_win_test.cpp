#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "core/app/cancel.h"
#include "core/app/platform.h"
#include "os/adapter_control_factory.h"
#include "os/elevation_factory.h"
#include "os/factory.h"

using namespace velmora;

namespace {

std::string system_folder() {
    wchar_t buffer[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
    return path_to_utf8(std::filesystem::path(std::wstring(buffer, n)));
}

// Only detection runs here (it reads); nothing is ever disabled or enabled.
TEST(AdapterControlWin, DetectionWithoutAWorkingPowerShellFindsNothing) {
    auto launcher = os::make_launcher();
    auto elevation = os::make_elevation();
    auto platform = os::make_desktop_platform();
    auto control = os::make_adapter_control(*launcher, *elevation, *platform);
    ASSERT_TRUE(control);
    EXPECT_TRUE(control->can_switch());
    // Wine has no Get-NetAdapter: PowerShell is absent or a stub that prints nothing.
    const auto found = control->detect(CancelToken());
    EXPECT_EQ(found, std::nullopt);
    EXPECT_TRUE(metrics::active_adapter_names(found).empty());
}

TEST(AdapterControlWin, ShutdownToolComesFromTheSystemFolder) {
    const auto tool = os::shutdown_tool();
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->kind, metrics::ShutdownTool::Kind::windows);
    EXPECT_EQ(tool->program, system_folder() + "\\shutdown.exe");
}

}  // namespace
