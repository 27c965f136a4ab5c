/*
 * Runs the Windows system-information calls and the full source against the live system. It checks
 * only sanity relations, since exact values depend on the machine. The drive check ties each fixed
 * disk that read_fixed_disks reports back to a bit of the logical-drive mask.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/sysinfo/system_info.h"
#include "os/factory.h"
#include "os/sysinfo_factory.h"
#include "os/win/system_calls.h"

namespace velmora::os {
namespace {

using namespace velmora::sysinfo;

TEST(SysinfoWin, DriveAndTickCallsGiveSaneValues) {
    auto calls = win::make_windows_calls();
    EXPECT_GT(calls->tick_count_ms(), 0u);
    const std::uint32_t mask = calls->logical_drives();
    EXPECT_NE(mask, 0u);
    const std::vector<FixedDisk> disks = read_fixed_disks(*calls);
    for (const FixedDisk& disk : disks) {
        SCOPED_TRACE(disk.device_id);
        // A drive id is a letter and a colon, e.g. "C:".
        ASSERT_EQ(disk.device_id.size(), 2u);
        EXPECT_EQ(disk.device_id[1], ':');
        // The mask has one bit per letter counted from A, so "C:" must have bit 2 (value 4) set.
        EXPECT_TRUE(mask & (1u << (disk.device_id[0] - 'A')));
        EXPECT_GT(disk.size, 0u);
        EXPECT_LE(disk.free_space, disk.size);
    }
    auto memory = calls->memory_status();
    ASSERT_TRUE(memory.has_value());
    EXPECT_GT(memory->total, 0u);
    EXPECT_LE(memory->free, memory->total);
    // value_or(0) turns a missing count into a failure of the comparison.
    EXPECT_GT(calls->logical_processors().value_or(0), 0u);
}

TEST(SysinfoWin, WholeMapFromTheSystem) {
    auto env = make_environment();
    auto source = make_system_info_source(*env);
    const Json map = fetch_system_info_fast(*source).value();
    EXPECT_FALSE(is_error_map(map));
    EXPECT_NE(map["Windows"], "-");
    EXPECT_TRUE(map["CpuThreads"].is_number());
    EXPECT_GT(map["RamBytes"].get<std::uint64_t>(), 0u);
    EXPECT_FALSE(map["Gpu"].empty());
    EXPECT_TRUE(map["Disks"].is_array());
    // A valid tick count must produce real text rather than the "-" fallback.
    EXPECT_NE(format_uptime_ms(source->get_tick_count_ms().value()), "-");
}

}  // namespace
}  // namespace velmora::os
