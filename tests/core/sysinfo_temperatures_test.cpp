/*
 * Tests the temperature readers: parsers for hardware monitor JSON, disk counter JSON and
 * nvidia-smi CSV, duplicate removal, and collection from several sources run through a scripted
 * launcher. Each parser appends to a TemperatureList and drops bad input instead of failing;
 * collect_hardware_temperatures runs the sources under a time limit and keeps what they gave in
 * time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/sysinfo/temperatures.h"
#include "testing/fake_launcher.h"

namespace velmora::sysinfo {
namespace {

// Unit suffix appended to every expected reading.
const std::string DEG = " \xC2\xB0" "C";

TEST(SysinfoTemperatures, HardwareMonitorKindsRangeAndRounding) {
    TemperatureList out;
    parse_hardware_monitor_json(
        R"([{"Name":"CPU Package","Parent":"/amdcpu/0","Value":48.6},)"
        R"({"Name":"Temperature #1","Parent":"Mainboard","Value":31.2},)"
        R"({"Name":"GPU Hot Spot","Parent":"/gpu-nvidia/0","Value":61.5},)"
        R"({"Name":"Temperature","Parent":"Samsung SSD 980","Value":40},)"
        R"({"Name":"","Parent":"","Value":22},)"
        R"({"Name":"Zero","Parent":"","Value":0},{"Name":"Hot","Parent":"","Value":125},)"
        R"({"Name":"Text","Parent":"","Value":"50"},{"Name":"Tctl","Value":70.2},)"
        R"({"Name":"GPU Core","Parent":"/gpu-nvidia/0","Value":52},{"Name":"CPU Graphics","Value":44}])",
        out);
    // Kinds follow Parent or Name: here CPU parents and names such as Tctl or CPU Graphics give
    // CPU, GPU parents GPU, the SSD parent Disque, the rest Sonde. 48.6 rounds to 49 and 61.5 to
    // 62; 0, 125 and the string "50" are dropped; an empty name becomes "Sonde".
    const TemperatureList expected = {{"CPU", "CPU Package", "49" + DEG},  {"Sonde", "Temperature #1", "31" + DEG},
                                      {"GPU", "GPU Hot Spot", "62" + DEG}, {"Disque", "Temperature", "40" + DEG},
                                      {"Sonde", "Sonde", "22" + DEG},      {"CPU", "Tctl", "70" + DEG},
                                      {"GPU", "GPU Core", "52" + DEG},     {"CPU", "CPU Graphics", "44" + DEG}};
    EXPECT_EQ(out, expected);

    TemperatureList single;
    // A single object counts as a list of one.
    parse_hardware_monitor_json(R"({"Name":"Core #1","Parent":"cpu","Value":55})", single);
    EXPECT_EQ(single, (TemperatureList{{"CPU", "Core #1", "55" + DEG}}));
    // Empty, blank, malformed or non-list JSON leaves the list empty without throwing.
    for (const char* bad : {"", "   ", "not json", "[{\"Name\":", "42", "\"text\""}) {
        SCOPED_TRACE(bad);
        TemperatureList none;
        parse_hardware_monitor_json(bad, none);
        EXPECT_TRUE(none.empty());
    }
}

TEST(SysinfoTemperatures, DiskCountersAndEmptyName) {
    TemperatureList out;
    parse_disk_temperature_json(R"([{"Name":"WDC WD10","Temperature":35},{"Name":"","Temperature":41},)"
                                R"({"Name":null,"Temperature":29},{"Name":"Cold","Temperature":0},)"
                                R"({"Name":"NoCounter","Temperature":null}])",
                                out);
    // Empty or null names become "Stockage"; a zero or null temperature is dropped.
    const TemperatureList expected = {
        {"Disque", "WDC WD10", "35" + DEG}, {"Disque", "Stockage", "41" + DEG}, {"Disque", "Stockage", "29" + DEG}};
    EXPECT_EQ(out, expected);
}

TEST(SysinfoTemperatures, NvidiaCsvStopsAtALineWithoutComma) {
    TemperatureList out;
    parse_nvidia_smi_csv("NVIDIA GeForce RTX 4070, 54\r\nQuadro, Inc, 61\nBad, N/A\nHot, 125\n"
                         "garbage line\nAfter, 40\n",
                         out);
    // The name is all before the last comma, so "Quadro, Inc" stays whole and "\r\n" is handled;
    // N/A and 125 are skipped but reading goes on; the line without a comma ends parsing, losing
    // "After, 40".
    const TemperatureList expected = {{"GPU", "NVIDIA GeForce RTX 4070", "54" + DEG}, {"GPU", "Quadro, Inc", "61" + DEG}};
    EXPECT_EQ(out, expected);
}

TEST(SysinfoTemperatures, DuplicatesAcrossSourcesListedOnce) {
    const TemperatureList readings = {{"GPU", "NVIDIA GeForce RTX 4070", "54" + DEG},
                                      {"GPU", "nvidia geforce rtx 4070", "54" + DEG},
                                      {"GPU", "GeForce RTX 4070", "54" + DEG},
                                      {"GPU", "NVIDIA GeForce RTX 4070", "55" + DEG}};
    // The lower-case copy is dropped as the same name ignoring case; a shorter name or another
    // value counts as distinct, and the first of each is kept.
    const TemperatureList expected = {readings[0], readings[2], readings[3]};
    EXPECT_EQ(deduplicate_temperatures(readings), expected);
}

TEST(SysinfoTemperatures, WindowsSourcesThroughTheLauncher) {
    testing::ScriptedLauncher launcher;
    launcher.when_contains("LibreHardwareMonitor",
                           {0, R"([{"Name":"GPU Core","Parent":"NVIDIA GeForce RTX 4070","Value":54.2}])", ""});
    launcher.when("nvidia-smi", {0, "NVIDIA GeForce RTX 4070, 54\n", ""});
    launcher.when_contains("Get-PhysicalDisk", {0, R"({"Name":"","Temperature":38})", ""});
    // Each of the three sources gives one reading, and their names differ, so none is removed as a
    // duplicate.
    const TemperatureList readings = collect_hardware_temperatures(windows_temperature_sources(launcher));
    ASSERT_EQ(readings.size(), 3u);
    EXPECT_NE(std::find(readings.begin(), readings.end(), TemperatureReading{"GPU", "GPU Core", "54" + DEG}),
              readings.end());
    EXPECT_NE(std::find(readings.begin(), readings.end(),
                        TemperatureReading{"GPU", "NVIDIA GeForce RTX 4070", "54" + DEG}),
              readings.end());
    EXPECT_NE(std::find(readings.begin(), readings.end(), TemperatureReading{"Disque", "Stockage", "38" + DEG}),
              readings.end());

    std::map<std::string, double> timeouts;
    for (const auto& call : launcher.calls()) {
        ASSERT_TRUE(call.options.timeout.has_value());
        // Both PowerShell scripts share the key "powershell.exe", so the largest timeout among
        // them is the one compared.
        timeouts[call.args[0]] = std::max(timeouts[call.args[0]], *call.options.timeout);
    }
    EXPECT_EQ(timeouts["nvidia-smi"], NVIDIA_TIMEOUT_S);
    EXPECT_EQ(timeouts["powershell.exe"], DISK_TEMPERATURE_TIMEOUT_S);
    for (const char* part : {"root\\LibreHardwareMonitor", "root\\OpenHardwareMonitor", "SilentlyContinue",
                                    "'Temperature'", "ConvertTo-Json -Compress", "try{"}) {
        EXPECT_NE(hardware_monitor_script().find(part), std::string::npos) << part;
    }
    for (const char* part : {"Get-PhysicalDisk", "Get-StorageReliabilityCounter", "FriendlyName"}) {
        EXPECT_NE(disk_temperature_script().find(part), std::string::npos) << part;
    }
}

TEST(SysinfoTemperatures, FailingSourcesGiveNothingAndNeverFailTheReading) {
    testing::ScriptedLauncher launcher;
    // A timeout, a launch failure and truncated JSON each give nothing, and collection still
    // returns normally.
    launcher.when_contains("LibreHardwareMonitor", {}).timeout = true;
    launcher.when("nvidia-smi", {}).launch_error = true;
    launcher.when_contains("Get-PhysicalDisk", {0, "[{\"Name\":\"Disk\",\"Temp", ""});
    EXPECT_TRUE(collect_hardware_temperatures(windows_temperature_sources(launcher)).empty());

    testing::ScriptedLauncher nonzero;
    nonzero.when("nvidia-smi", {9, "GPU, 50\n", ""});
    TemperatureList out;
    // A nonzero exit code discards the output even though "GPU, 50" would parse.
    nvidia_smi_source(nonzero)(out);
    EXPECT_TRUE(out.empty());
}

TEST(SysinfoTemperatures, ALateSourceIsDroppedAtTheLimitAndPartialReadingsKept) {
    testing::ScriptedLauncher launcher;
    launcher.when("slow", {0, "Slow GPU, 50\n", ""}).on_call = [](const std::vector<std::string>&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    const std::vector<TemperatureSource> sources = {
        [&](TemperatureList& out) {
            const RunResult result = launcher.run_hidden({"slow"}, {});
            parse_nvidia_smi_csv(result.out, out);
        },
        [](TemperatureList& out) {
            out.push_back({"CPU", "Package", "40" + DEG});
            throw std::runtime_error("broke after one reading");
        },
    };
    // The 50 ms limit is well below the 300 ms sleep, so the slow source's reading is not kept.
    const TemperatureList readings = collect_hardware_temperatures(sources, std::chrono::milliseconds(50));
    // The reading pushed before the throw is kept, and the exception does not reach the caller.
    EXPECT_EQ(readings, (TemperatureList{{"CPU", "Package", "40" + DEG}}));
    EXPECT_EQ(launcher.call_count(), 1u);  // the slow source was started and ended before the return
}

}  // namespace
}  // namespace velmora::sysinfo
