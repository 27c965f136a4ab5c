/*
 * Checks the parsers for Linux proc and sys text and the arithmetic that turns their counters into
 * the shapes the meters use. That covers CPU jiffies to 100 ns times, meminfo to a memory status,
 * and net/dev rows. It also covers operstate and link speed, diskstats to whole-disk busy share,
 * and the DRM GPU busy file. Captured fixtures are read from the directory named by
 * VELMORA_FIXTURES, and inline strings cover old and broken formats.
 */
#include <gtest/gtest.h>

#include "core/metrics/proc_parsers.h"
#include "testing/fake_environment.h"

using namespace velmora::metrics;
using velmora::testing::read_text;

namespace {
std::string fixture(const char* name) { return read_text(std::string(VELMORA_FIXTURES) + "/proc/" + name); }
}  // namespace

// At 100 Hz one tick is 10 ms, which is 100000 units of 100 ns. Idle time adds iowait to idle, and
// kernel time contains that idle sum as well, which fits the rule that total is kernel plus user.
TEST(ProcStat, CapturedFileIdleIncludesIowaitAndKernelIncludesIdle) {
    // cpu  79820 0 25758 719392 1010 0 403 0 0 0
    const auto jiffies = parse_proc_stat_cpu(fixture("stat"));
    ASSERT_TRUE(jiffies);
    EXPECT_EQ(jiffies->user, 79820u);
    EXPECT_EQ(jiffies->idle, 719392u);
    EXPECT_EQ(jiffies->iowait, 1010u);
    EXPECT_EQ(jiffies->softirq, 403u);
    const auto times = system_times_from_jiffies(*jiffies, 100);
    ASSERT_TRUE(times);
    EXPECT_EQ(times->idle, (719392u + 1010u) * 100000ull);
    EXPECT_EQ(times->kernel, (25758u + 403u + 719392u + 1010u) * 100000ull);
    EXPECT_EQ(times->user, 79820u * 100000ull);
}

TEST(ProcStat, OldAndDamagedTexts) {
    const auto old = parse_proc_stat_cpu(fixture("stat_four_fields"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->idle, 1000u);
    EXPECT_EQ(old->iowait, 0u);
    // Rejected: empty text, a per-CPU line without the aggregate cpu line, fewer than four fields,
    // a non-numeric field, and text with no cpu line at all.
    const char* bad[] = {"", "cpu0 1 2 3 4\n", "cpu  1 2 3\n", "cpu  1 x 3 4\n", "intr 5\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_proc_stat_cpu(text));
    }
}

// Ticks become 100 ns units as ticks × 10,000,000 / rate with truncation at the end, so 7 ticks at
// 300 Hz give 233333 rather than 7 × 33333. A rate of zero or below yields no value.
TEST(ProcStat, TickConversionKeepsRemaindersAndRejectsBadRates) {
    ProcCpuJiffies j;
    j.user = 3;  // 3 ticks at 1000 Hz = 3 ms = 30000 x 100 ns
    j.idle = 1;
    EXPECT_EQ(system_times_from_jiffies(j, 1000)->user, 30000u);
    j.user = 7;  // 7 ticks at 300 Hz = 233333.3 x 100 ns, truncated
    EXPECT_EQ(system_times_from_jiffies(j, 300)->user, 233333u);
    // Uptime of decades at 100 Hz on many cores stays exact.
    j.user = 400000000000ull;
    // 4e11 × 1e5 = 4e16, well inside the roughly 1.8e19 range of uint64.
    EXPECT_EQ(system_times_from_jiffies(j, 100)->user, 400000000000ull * 100000ull);
    EXPECT_FALSE(system_times_from_jiffies(j, 0));
    EXPECT_FALSE(system_times_from_jiffies(j, -1));
}

TEST(ProcMeminfo, CapturedFileAndFallbacks) {
    const auto real = parse_proc_meminfo(fixture("meminfo"));
    ASSERT_TRUE(real);
    EXPECT_EQ(real->total_phys, 24683548ull * 1024);
    EXPECT_EQ(real->avail_phys, 24375196ull * 1024);
    // memory_load is the used share truncated to a whole percent: (24683548 − 24375196) / 24683548
    // is 1.249 %, which gives 1.
    EXPECT_EQ(real->memory_load, 1u);  // 1.25 % in use

    // Without MemAvailable: free + buffers + cache = 4,000,000 of 8,000,000.
    const auto old = parse_proc_meminfo(fixture("meminfo_no_available"));
    ASSERT_TRUE(old);
    EXPECT_EQ(old->avail_phys, 4000000ull * 1024);
    EXPECT_EQ(old->memory_load, 50u);

    // Rejected: empty text, no MemTotal line, a zero total, and a non-numeric total.
    const char* bad[] = {"", "MemFree: 5 kB\n", "MemTotal: 0 kB\nMemAvailable: 0 kB\n",
                         "MemTotal: lots\nMemAvailable: 3 kB\n"};
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_proc_meminfo(text));
    }
    // More available than total (a racy read) is capped, never a negative use.
    const auto capped = parse_proc_meminfo("MemTotal: 100 kB\nMemAvailable: 150 kB\n");
    ASSERT_TRUE(capped);
    EXPECT_EQ(capped->memory_load, 0u);
    EXPECT_EQ(capped->avail_phys, capped->total_phys);
}

TEST(ProcNetDev, CapturedAndEdgeFiles) {
    const auto real = parse_proc_net_dev(fixture("net_dev"));
    std::vector<std::string> names;
    for (const auto& row : real) names.push_back(row.name);
    // Rows keep the order of the file.
    EXPECT_EQ(names, (std::vector<std::string>{"lo", "ifb0", "ifb1", "eth0"}));
    EXPECT_EQ(real[0].rx_bytes, real[0].tx_bytes);  // loopback sends what it receives

    const auto edge = parse_proc_net_dev(fixture("net_dev_edge"));
    ASSERT_EQ(edge.size(), 2u);  // the damaged line is left out
    EXPECT_EQ(edge[0].name, "eth0");
    EXPECT_EQ(edge[0].rx_bytes, 4294967296ull);  // glued to the colon, beyond 32 bits
    EXPECT_EQ(edge[0].tx_bytes, 8589934592ull);
    EXPECT_EQ(edge[1].name, "wlan0");
    EXPECT_EQ(edge[1].rx_bytes, 1500u);
    EXPECT_EQ(edge[1].tx_bytes, 2500u);
}

TEST(SysClassNet, OperstateAndSpeed) {
    EXPECT_TRUE(parse_operstate_up("up\n"));
    // Only the exact word up counts; "upper" shows the match is not a prefix test.
    for (const char* state : {"down\n", "unknown\n", "dormant\n", "", "upper\n"}) {
        SCOPED_TRACE(state);
        EXPECT_FALSE(parse_operstate_up(state));
    }
    // The file holds Mbit/s, so the value is multiplied by 1,000,000. A value of -1, empty text,
    // or non-numeric text gives 0.
    const std::pair<const char*, std::uint64_t> speeds[] = {
        {"1000\n", 1000000000ull}, {"10\n", 10000000ull}, {"-1\n", 0}, {"", 0}, {"fast\n", 0}, {"100000\n", 100000000000ull}};
    for (const auto& [text, bits] : speeds) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_link_speed_bits(text), bits);
    }
}

// whole_disk_io_ticks keeps the rows whose names are in the given set, still dropping zram by
// name. The result maps each name to its io ticks.
TEST(ProcDiskstats, WholePhysicalDisksOnly) {
    const auto rows = parse_proc_diskstats(fixture("diskstats_partitions"));
    // The short old-style partition line sda2 is left out.
    for (const auto& row : rows) EXPECT_NE(row.name, "sda2");
    // What /sys/block with a device link lists: whole disks only; zram shows up
    // there on some systems and is still left out by name.
    const std::set<std::string> whole = {"sda", "nvme0n1", "sr0", "zram0"};
    const auto ticks = whole_disk_io_ticks(rows, whole);
    EXPECT_EQ(ticks, (std::map<std::string, std::uint64_t>{{"nvme0n1", 2500}, {"sda", 1000}, {"sr0", 3}}));

    const auto real = whole_disk_io_ticks(parse_proc_diskstats(fixture("diskstats")), {"vda", "loop0", "zram0"});
    ASSERT_EQ(real.size(), 1u);
    EXPECT_EQ(real.at("vda"), 17408u);
}

// Each disk's share is its io-tick growth over elapsed_ms as a percent, capped at 100 per disk,
// and the shares are summed. For example, sda 1000→2000 gives 100 and sdb 500→1400 gives 90, so
// 190 in all. Disks found only in the earlier map add nothing, and zero elapsed time gives no
// value.
TEST(ProcDiskstats, BusyShareBetweenReadings) {
    const std::map<std::string, std::uint64_t> before = {{"sda", 1000}, {"sdb", 500}, {"sdc", 9000}};
    struct Case {
        const char* name;
        std::map<std::string, std::uint64_t> after;
        double elapsed_ms;
        std::optional<double> expected;
    } cases[] = {
        {"one disk half busy", {{"sda", 1500}, {"sdb", 500}}, 1000, 50.0},
        {"two disks add up beyond 100", {{"sda", 2000}, {"sdb", 1400}}, 1000, 190.0},
        {"a disk is never busier than the interval", {{"sda", 5000}}, 1000, 100.0},
        {"a counter that stepped back is idle", {{"sdc", 10}}, 1000, 0.0},
        {"a new disk has no previous reading", {{"sdd", 800}}, 1000, 0.0},
        {"no time elapsed", {{"sda", 1500}}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = disk_busy_percent(before, c.after, c.elapsed_ms);
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_DOUBLE_EQ(*value, *c.expected);
        }
    }
}

// Accepts whole values from 0 to 100; anything outside that range, empty, or non-numeric gives no
// value.
TEST(DrmBusy, Values) {
    EXPECT_EQ(parse_gpu_busy_percent("37\n"), 37.0);
    EXPECT_EQ(parse_gpu_busy_percent("0\n"), 0.0);
    for (const char* text : {"", "-3\n", "101\n", "busy\n"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_gpu_busy_percent(text));
    }
}
