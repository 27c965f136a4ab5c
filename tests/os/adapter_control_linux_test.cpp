#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/app/cancel.h"
#include "os/adapter_control_factory.h"
#include "os/adapter_control_linux.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

// A /sys tree: eth0 up, wlan0 down, lo and docker0 without a device, bnep0 a
// Bluetooth PAN device that is up.
struct SysTree {
    TempDir root;
    SysTree() {
        add("eth0", true, "up\n", "INTERFACE=eth0\nIFINDEX=2\n");
        add("wlan0", true, "down\n", "DEVTYPE=wlan\nINTERFACE=wlan0\n");
        add("lo", false, "unknown\n", "INTERFACE=lo\n");
        add("docker0", false, "up\n", "DEVTYPE=bridge\nINTERFACE=docker0\n");
        add("bnep0", true, "up\n", "DEVTYPE=bluetooth\nINTERFACE=bnep0\n");
    }
    void add(const char* name, bool device, const char* operstate, const char* uevent) {
        const auto dir = root.path() / "class" / "net" / name;
        std::filesystem::create_directories(dir);
        if (device) std::filesystem::create_directories(dir / "device");
        write_text(dir / "operstate", operstate);
        write_text(dir / "uevent", uevent);
    }
};

TEST(LinuxAdapterControl, DetectsPhysicalAdaptersWithoutBluetooth) {
    SysTree sys;
    velmora::testing::ScriptedLauncher launcher;
    os::LinuxAdapterControl control(launcher, sys.root.path(), "/usr/bin/nmcli");
    const auto found = control.detect(CancelToken());
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<metrics::AdapterState>{{"eth0", true}, {"wlan0", false}}));
    EXPECT_EQ(metrics::active_adapter_names(found), (std::vector<std::string>{"eth0"}));
    EXPECT_EQ(launcher.call_count(), 0u);

    os::LinuxAdapterControl nowhere(launcher, sys.root.path() / "missing", "/usr/bin/nmcli");
    EXPECT_EQ(nowhere.detect(CancelToken()), std::nullopt);
}

TEST(LinuxAdapterControl, SwitchesThroughNmcliArgumentVectors) {
    SysTree sys;
    velmora::testing::ScriptedLauncher launcher;
    launcher.when_contains("disconnect wlan0", {10, "", "Error: not active"});
    os::LinuxAdapterControl control(launcher, sys.root.path(), "/usr/bin/nmcli");
    ASSERT_TRUE(control.can_switch());
    const CancelToken token;
    EXPECT_TRUE(control.disable({"eth0", "it's; rm -rf x"}, token));
    EXPECT_TRUE(control.enable({"eth0"}, token));
    // A partial cut brings back what it took down.
    EXPECT_FALSE(control.disable({"eth0", "wlan0"}, token));
    using Args = std::vector<std::string>;
    std::vector<Args> recorded;
    for (const auto& call : launcher.calls()) recorded.push_back(call.args);
    EXPECT_EQ(recorded, (std::vector<Args>{
                            {"/usr/bin/nmcli", "device", "disconnect", "eth0"},
                            {"/usr/bin/nmcli", "device", "disconnect", "it's; rm -rf x"},
                            {"/usr/bin/nmcli", "device", "connect", "eth0"},
                            {"/usr/bin/nmcli", "device", "disconnect", "eth0"},
                            {"/usr/bin/nmcli", "device", "disconnect", "wlan0"},
                            {"/usr/bin/nmcli", "device", "connect", "eth0"},
                        }));
    for (const auto& call : launcher.calls()) EXPECT_TRUE(call.options.timeout.has_value());

    // Enabling succeeds when one adapter came back.
    launcher.when_contains("connect a", {10, "", "no such device"});
    EXPECT_TRUE(control.enable({"a", "eth0"}, token));
    EXPECT_FALSE(control.enable({"a"}, token));
}

TEST(LinuxAdapterControl, WithoutNmcliNothingSwitches) {
    SysTree sys;
    velmora::testing::ScriptedLauncher launcher;
    os::LinuxAdapterControl control(launcher, sys.root.path(), std::nullopt);
    EXPECT_FALSE(control.can_switch());
    EXPECT_TRUE(control.detect(CancelToken()).has_value());  // detection still works
    EXPECT_FALSE(control.disable({"eth0"}, CancelToken()));
    EXPECT_FALSE(control.enable({"eth0"}, CancelToken()));
    EXPECT_EQ(launcher.call_count(), 0u);
}

TEST(LinuxAdapterControl, FindsProgramsOnlyInAbsoluteFolders) {
    TempDir dir;
    const auto bin = dir.path() / "bin";
    std::filesystem::create_directories(bin / "nmcli-dir" / "x");
    write_text(bin / "nmcli", "#!/bin/sh\n");
    write_text(bin / "plain", "text\n");
    ::chmod((bin / "nmcli").c_str(), 0755);
    const std::string folders = "relative:" + bin.string() + "::/nonexistent";
    EXPECT_EQ(os::find_program_in(folders, "nmcli"), (bin / "nmcli").string());
    EXPECT_EQ(os::find_program_in(folders, "plain"), std::nullopt);  // not executable
    EXPECT_EQ(os::find_program_in(folders, "nmcli-dir"), std::nullopt);
    EXPECT_EQ(os::find_program_in("", "nmcli"), std::nullopt);
}

TEST(LinuxAdapterControl, ShutdownToolIsTheSystemOne) {
    const auto tool = os::shutdown_tool();
    if (!tool) GTEST_SKIP() << "this system has no shutdown program";
    EXPECT_EQ(tool->kind, metrics::ShutdownTool::Kind::linux);
    EXPECT_EQ(tool->program.front(), '/');
    EXPECT_EQ(std::filesystem::path(tool->program).filename(), "shutdown");
}

}  // namespace
