/*
 * Checks the Windows GPU reading. parse_gpu_engines turns JSON per-engine counters into a
 * per-process map, and gpu_by_pid runs PowerShell through a launcher and passes its output to that
 * parser. A ScriptedLauncher answers calls to "powershell.exe" with scripted results and records
 * each call, so the arguments and options can be checked afterwards. For anything they cannot
 * read, both functions return an absent map, not an empty one.
 */
#include <gtest/gtest.h>

#include "core/processes/process_metrics.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::processes;
using velmora::testing::ScriptedLauncher;

// Engines of one process add up and the total is capped: pid 1234 has 60 + 70 = 130, kept as 100.
// A lone object is read like a one-item array. A utilization that is null, missing or an empty
// string counts as 0, while a numeric string counts as its number (pid 5: 1 + "2" = 3). A name
// gives a process only when "pid_" is followed by digits and an underscore, so "pid_12" adds
// nothing. A readable list with no such names yields an empty map, not an absent one.
TEST(GpuEngines, ParsesSumsAndCaps) {
    struct Case {
        const char* json;
        std::optional<GpuMap> expected;
    } cases[] = {
        {R"([{"Name":"pid_1234_luid_0x0_0x1_phys_0_eng_0_engtype_3D","UtilizationPercentage":60},)"
         R"({"Name":"pid_1234_luid_0x0_0x1_phys_0_eng_1_engtype_Copy","UtilizationPercentage":70}])",
         GpuMap{{1234, 100.0}}},
        {R"({"Name":"pid_77_luid_0x0_engtype_VideoDecode","UtilizationPercentage":12})", GpuMap{{77, 12.0}}},
        {R"([{"Name":"pid_5_x","UtilizationPercentage":1},{"Name":"pid_6_x","UtilizationPercentage":null},)"
         R"({"Name":"pid_5_y","UtilizationPercentage":"2"},{"Name":"pid_6_y"},{"Name":"pid_6_z","UtilizationPercentage":""}])",
         GpuMap{{5, 3.0}, {6, 0.0}}},
        {R"([{"Name":"_Total","UtilizationPercentage":9},{"Name":"pid__luid","UtilizationPercentage":9},)"
         R"({"Name":"pid_12","UtilizationPercentage":9}])",
         GpuMap{}},                                     // no process identifier anywhere
        {R"(xpid_3_pid_4_y)", std::nullopt},           // not JSON
        {"[]", std::nullopt},
        {"", std::nullopt},                             // empty output is an empty array
        {"  \r\n", std::nullopt},
        {R"([{"Name":"pid_1_a","UtilizationPercentage":5},)", std::nullopt},  // cut short
        {R"([{"UtilizationPercentage":5}])", std::nullopt},                   // item without a name
        {R"([{"Name":null,"UtilizationPercentage":5}])", std::nullopt},
        {R"([{"Name":12,"UtilizationPercentage":5}])", std::nullopt},
        {R"([{"Name":"pid_1_a","UtilizationPercentage":"busy"}])", std::nullopt},
        {R"([5])", std::nullopt},
        {R"("pid_1_a")", std::nullopt},
    };
    // All cases share one EXPECT_EQ, so the trace prints the JSON of whichever case fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(parse_gpu_engines(c.json), c.expected);
    }
}

// The script is checked by fragments, so its wording and order can change as long as each piece
// stays in it. "@(" makes PowerShell emit an array even for a single engine.
TEST(GpuByPid, RunsPowerShellHiddenWithTimeoutAndParsesItsOutput) {
    ScriptedLauncher launcher;
    launcher.when("powershell.exe", {0, R"([{"Name":"pid_9_luid_engtype_3D","UtilizationPercentage":4}])", ""});
    EXPECT_EQ(gpu_by_pid(launcher), (GpuMap{{9, 4.0}}));

    ASSERT_EQ(launcher.call_count(), 1u);
    const auto call = launcher.calls()[0];
    ASSERT_EQ(call.args.size(), 5u);
    EXPECT_EQ(call.args[1], "-NoProfile");
    EXPECT_EQ(call.args[2], "-NonInteractive");
    EXPECT_EQ(call.args[3], "-Command");
    for (const char* part : {"$ErrorActionPreference = 'Stop'", "UTF8", "Get-CimInstance",
                             "Win32_PerfFormattedData_GPUPerformanceCounters_GPUEngine",
                             "Select-Object Name, UtilizationPercentage", "@(", "ConvertTo-Json", "-Compress"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(call.args[4].find(part), std::string::npos);
    }
    // A timeout of 6, text mode and captured standard output are all part of the expected call.
    EXPECT_EQ(call.options.timeout, 6.0);
    EXPECT_TRUE(call.options.text);
    EXPECT_EQ(call.options.stdout_mode, StreamMode::capture);
}

// Each block builds its own launcher so a scripted failure cannot carry into the next one. A
// non-zero exit wins over output that would parse, and an error message printed on the output
// stream is rejected as non-JSON.
TEST(GpuByPid, EveryFailureIsAbsent) {
    {
        ScriptedLauncher launcher;
        launcher.when("powershell.exe").timeout = true;
        EXPECT_EQ(gpu_by_pid(launcher), std::nullopt);
    }
    {
        ScriptedLauncher launcher;
        launcher.when("powershell.exe").launch_error = true;
        EXPECT_EQ(gpu_by_pid(launcher), std::nullopt);
    }
    {
        ScriptedLauncher launcher;  // non-zero exit with output that would parse
        launcher.when("powershell.exe", {1, R"([{"Name":"pid_9_a","UtilizationPercentage":4}])", "denied"});
        EXPECT_EQ(gpu_by_pid(launcher), std::nullopt);
    }
    {
        ScriptedLauncher launcher;
        launcher.when("powershell.exe", {0, "Get-CimInstance : Invalid class", ""});
        EXPECT_EQ(gpu_by_pid(launcher), std::nullopt);
    }
}
