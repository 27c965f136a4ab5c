/*
 * Checks the Linux system-information source against a fixture tree, an empty folder and the live
 * machine. The fixture and empty-tree tests build the source on a chosen root folder, so every
 * value comes from files under it. They pin exact values for the fixture and the fallbacks for the
 * empty tree. The live test checks only relations that hold on any host, such as free memory never
 * exceeding total memory.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include "core/sysinfo/system_info.h"
#include "os/sysinfo_factory.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"

namespace velmora::os {
namespace {

using namespace velmora::sysinfo;

// The fixture tree's root, built from the VELMORA_FIXTURES compile definition so the tests find it
// wherever they run from.
const std::filesystem::path ROOT = std::filesystem::path(VELMORA_FIXTURES) / "sysinfo" / "root";
// Split into two literals because a hex escape takes every hex digit that follows it, so a C
// written directly after the escape would be read as part of the escape.
const std::string DEG = " \xC2\xB0" "C";

TEST(SysinfoLinux, FixtureTreeGivesTheWholeMap) {
    testing::FakeEnvironment env;
    env.vars = {{"USER", "anna"}};
    auto source = make_linux_system_info_source(ROOT, env);
    const Json map = fetch_system_info_fast(*source).value();
    EXPECT_EQ(map["Computer"], "bureau");
    EXPECT_EQ(map["User"], "anna");
    EXPECT_EQ(map["Windows"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(map["Build"], "6.1.0-18-amd64");
    EXPECT_EQ(map["Cpu"], "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(map["CpuThreads"], 2);
    // The expected bytes are the fixture's figure times 1024, i.e. 16,777,216,000, so the source
    // must scale the value it reads.
    EXPECT_EQ(map["RamBytes"], 16384000ull * 1024);
    EXPECT_EQ(map["RamFreeBytes"], 8192000ull * 1024);
    EXPECT_EQ(map["Manufacturer"], "ACME");
    EXPECT_EQ(map["Model"], "Tower 5");
    EXPECT_EQ(map["BoardManufacturer"], "ACME Boards");
    EXPECT_EQ(map["BoardProduct"], "B550");
    EXPECT_EQ(map["Bios"], "-");  // unreadable
    // Each adapter is kept even when its memory is 0, and the list keeps the fixture's order.
    EXPECT_EQ(map["Gpu"], Json::parse(R"([{"Name":"AMD","AdapterRAM":8573157376},{"Name":"Intel","AdapterRAM":0}])"));
    // "/" and "/mnt/data": the bind mount of the same device, the loop image, the network
    // share and the mount whose space cannot be read are left out.
    ASSERT_EQ(map["Disks"].size(), 2u);
    EXPECT_EQ(map["Disks"][0]["DeviceID"], "/");
    EXPECT_EQ(map["Disks"][1]["DeviceID"], "/mnt/data");
    EXPECT_GT(map["Disks"][0]["Size"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(source->get_tick_count_ms().value(), 93061250u);
    // 93061250 ms is 86400 s plus 6661.25 s, i.e. 1 day, 1 h (3600 s) and 51 min with 1.25 s left
    // over, and the formatter drops the leftover seconds.
    EXPECT_EQ(format_uptime_ms(source->get_tick_count_ms().value()), "1 j 1 h 51 min");
}

// Without any file to read, text fields become "-", byte counts 0, the GPU list a single
// placeholder adapter, the disk list empty, and uptime 0.
TEST(SysinfoLinux, EmptyTreeFallsBack) {
    testing::TempDir dir;
    testing::FakeEnvironment env;
    auto source = make_linux_system_info_source(dir.path(), env);
    const Json map = fetch_system_info_fast(*source).value();
    // CpuThreads is a number in the fixture map but "-" here, so the fallback changes the field's
    // JSON type.
    for (const char* key : {"Computer", "User", "Windows", "Build", "Cpu", "CpuThreads", "Manufacturer", "Bios"}) {
        EXPECT_EQ(map[key], "-") << key;
    }
    EXPECT_EQ(map["RamBytes"], 0);
    EXPECT_EQ(map["Gpu"], Json::parse(R"([{"Name":"-","AdapterRAM":0}])"));
    EXPECT_EQ(map["Disks"], Json::array());
    EXPECT_EQ(source->get_tick_count_ms().value(), 0u);
    // The same empty root must also yield no temperature readings at all.
    EXPECT_TRUE(read_hwmon_temperatures(dir.path()).empty());
}

TEST(SysinfoLinux, HwmonKindsAndRange) {
    const TemperatureList expected = {
        {"CPU", "Tctl", "49" + DEG}, {"Disque", "Composite", "39" + DEG}, {"Sonde", "acpitz temp1", "28" + DEG}};
    // The whole list is compared, so the count and order must match, and any other sensor under
    // the fixture root must be left out.
    EXPECT_EQ(read_hwmon_temperatures(ROOT), expected);
}

TEST(SysinfoLinux, RealMachineTolerant) {
    auto env = std::make_unique<testing::FakeEnvironment>();
    // A FakeEnvironment starts without variables, and the User field would otherwise fall back to
    // "-", so the real USER is copied in.
    if (const char* user = std::getenv("USER")) env->vars["USER"] = user;
    auto source = make_system_info_source(*env);
    const Json map = fetch_system_info_fast(*source).value();
    EXPECT_NE(map["Computer"], "-");
    EXPECT_NE(map["Windows"], "-");
    EXPECT_NE(map["Build"], "-");
    EXPECT_GT(map["RamBytes"].get<std::uint64_t>(), 0u);
    EXPECT_LE(map["RamFreeBytes"].get<std::uint64_t>(), map["RamBytes"].get<std::uint64_t>());
    EXPECT_TRUE(map["CpuThreads"].is_number());
    EXPECT_FALSE(map["Gpu"].empty());
    for (const Json& disk : map["Disks"]) {
        EXPECT_LE(disk["FreeSpace"].get<std::uint64_t>(), disk["Size"].get<std::uint64_t>());
    }
    EXPECT_GT(source->get_tick_count_ms().value(), 0u);
    testing::ScriptedLauncher launcher;
    // The launcher is scripted so that nvidia-smi cannot start, which keeps the result independent
    // of whether that tool is installed and exercises the remaining sources.
    launcher.when("nvidia-smi", {}).launch_error = true;
    for (const TemperatureReading& reading : collect_hardware_temperatures(make_temperature_sources(launcher))) {
        // Every reading must carry the DEG suffix, whatever source produced it.
        EXPECT_NE(reading.value.find(DEG), std::string::npos);
    }
}

}  // namespace
}  // namespace velmora::os
