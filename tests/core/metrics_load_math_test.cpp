/*
 * Checks the pure arithmetic behind the load meters. It covers CPU busy share from two idle/total
 * samples, RAM text from a memory status, and which network adapters count and how their counters
 * add up. It also covers speed text, network rate and level between a sample and new totals, and
 * percent clamping. Each table-driven test runs its cases through one function, and SCOPED_TRACE
 * names the case that fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/metrics/load_math.h"

using namespace velmora::metrics;

// Busy share is 100 minus idle delta over total delta, truncated and clamped to 0..100. For
// example, idle 0→571 of total 0→1000 gives 100 − 57.1 = 42.9, shown as 42. Without a previous
// sample the result is 0, and a zero or negative total delta returns the shown value unchanged.
TEST(CpuPercent, Cases) {
    struct Case {
        const char* name;
        std::optional<CpuTimes> previous;
        CpuTimes current;
        int shown;
        int expected;
    } cases[] = {
        {"first sample", std::nullopt, {500, 1000}, 42, 0},
        {"no elapsed total keeps the shown value", CpuTimes{500, 1000}, {500, 1000}, 42, 42},
        {"total stepped back keeps the shown value", CpuTimes{500, 1000}, {400, 900}, 17, 17},
        {"quarter busy", CpuTimes{0, 0}, {750, 1000}, 0, 25},
        {"truncated, not rounded", CpuTimes{0, 0}, {571, 1000}, 0, 42},
        {"fully busy", CpuTimes{100, 100}, {100, 1100}, 0, 100},
        {"idle beyond total clamps to 0", CpuTimes{0, 0}, {2000, 1000}, 50, 0},
        {"idle stepped back clamps to 100", CpuTimes{5000, 5000}, {4000, 6000}, 0, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cpu_percent_between(c.previous, c.current, c.shown), c.expected);
    }
    // Kernel time already holds idle time: total is kernel + user.
    EXPECT_EQ(cpu_times_of(SystemTimes{300, 700, 200}), (CpuTimes{300, 900}));
}

TEST(RamText, Format) {
    // 15.9 GiB total, 6.8 GiB used.
    MemoryStatus status{43, 17072495001ull, 17072495001ull - 7301444403ull};
    // 17072495001 bytes over 2^30 is 15.9, and the used 7301444403 bytes over 2^30 is 6.8, each
    // with one decimal. The percent comes straight from the status, not from the byte counts.
    EXPECT_EQ(format_ram_text(status), "RAM : 43%  (6.8 / 15.9 Go)");
    EXPECT_EQ(format_ram_text(MemoryStatus{100, 1073741824, 0}), "RAM : 100%  (1.0 / 1.0 Go)");
    // Available above total (a racy read) shows no negative use.
    EXPECT_EQ(format_ram_text(MemoryStatus{0, 1073741824, 2147483648ull}), "RAM : 0%  (0.0 / 1.0 Go)");
}

// A row counts only when it is up and has a nonzero speed in either of its two speed fields. Names
// containing WFP in any case, QoS, or Native MAC Layer are left out.
TEST(NetworkInterfaces, Filtering) {
    const InterfaceRow ethernet{"Ethernet", true, 1000000000, 1000000000, 100, 50};
    struct Case {
        const char* name;
        InterfaceRow row;
        bool counts;
    } cases[] = {
        {"plain adapter", ethernet, true},
        {"down", {"Ethernet", false, 1000000000, 1000000000, 1, 1}, false},
        {"link speed 0", {"Ethernet", true, 0, 0, 1, 1}, false},
        {"receive speed alone is enough", {"Wi-Fi", true, 300000000, 0, 1, 1}, true},
        {"WFP upper case", {"Ethernet-WFP Native MAC Layer LightWeight Filter-0000", true, 1, 1, 1, 1}, false},
        {"wfp lower case", {"wi-fi-wfp 802.3 mac layer", true, 1, 1, 1, 1}, false},
        {"WfP mixed case", {"Ethernet-WfP-0001", true, 1, 1, 1, 1}, false},
        {"QoS scheduler", {"Ethernet-QoS Packet Scheduler-0000", true, 1, 1, 1, 1}, false},
        {"native MAC layer", {"Wi-Fi-Native MAC Layer", true, 1, 1, 1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(counts_as_interface(c.row), c.counts);
    }

    std::vector<InterfaceRow> rows;
    for (const auto& c : cases) rows.push_back(c.row);
    // Only the plain adapter and the Wi-Fi row pass, so bytes add 100 + 50 and 1 + 1, and the link
    // speeds of the two rows are summed.
    const NetworkTotals totals = network_totals_from_rows(rows);
    EXPECT_EQ(totals.interfaces, 2);
    EXPECT_EQ(totals.bytes, 150u + 2u);
    EXPECT_EQ(totals.link_speed, 1000000000u + 300000000u);  // the larger of the two speeds

    EXPECT_EQ(network_totals_from_rows({}), (NetworkTotals{0, 0, 0}));
}

// The input is bytes per second, so bits are divided by 8 first. Below 1,000,000 bits the text is
// whole Kbits rounded half to even (1.5 and 2.5 both give 2), so 999,999 shows as 1000 Kbits/s.
// From 1,000,000 bits it is Mbits with one decimal, and negative or NaN input shows 0.
TEST(NetworkSpeedText, Thresholds) {
    struct Case {
        double bits;
        const char* text;
    } cases[] = {
        {999999, "1000 Kbits/s"}, {1000000, "1.0 Mbits/s"}, {-8000, "0 Kbits/s"}, {0, "0 Kbits/s"},
        {12000000, "12.0 Mbits/s"}, {1500, "2 Kbits/s"},  // 1.5 rounds to even
        {2500, "2 Kbits/s"}, {499, "0 Kbits/s"}, {123456789, "123.5 Mbits/s"},
        {std::numeric_limits<double>::quiet_NaN(), "0 Kbits/s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(format_network_speed(c.bits / 8.0), c.text);
    }
}

// bps is the byte delta over elapsed seconds, with elapsed floored at 0.2 s. Level is bits per
// second over link speed as a percent, clamped to 100. In the first case, 3,000,000 bytes / 2 s =
// 1,500,000 B/s = 12,000,000 bits, which is 1.2 % of 1 Gbit/s. A current link speed of 0 falls
// back to the previous one, and when both are 0 the divisor is 1.
TEST(NetworkRate, Cases) {
    const std::uint64_t GBIT = 1000000000;
    struct Case {
        const char* name;
        NetworkSample previous;
        NetworkTotals current;
        double now;
        double bps;
        double level;
    } cases[] = {
        {"3 MB over two seconds on 1 Gbit/s", {100, 1000, GBIT}, {3001000, GBIT, 1}, 102, 1500000, 1.2},
        {"counters dropping give 0", {100, 5000000, GBIT}, {1000, GBIT, 1}, 101, 0, 0},
        {"all down: totals drop to 0", {100, 5000000, GBIT}, {0, 0, 0}, 101, 0, 0},
        {"0.2 s floor for a short interval", {100, 0, GBIT}, {1000, GBIT, 1}, 100.05, 5000, 0.004},
        {"0.2 s floor for a clock stepping back", {100, 0, GBIT}, {1000, GBIT, 1}, 90, 5000, 0.004},
        {"previous link speed when the current is 0", {100, 0, 8000}, {1000, 0, 0}, 101, 1000, 100},
        {"denominator 1 without any link speed", {100, 0, 0}, {1, 0, 0}, 101, 1, 100},
        {"level clamped to 100", {100, 0, 1000}, {1000000, 1000, 1}, 101, 1000000, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const NetworkRate rate = network_rate_between(c.previous, c.current, c.now);
        // The tolerance scales with bps, so large rates are compared to about nine significant
        // digits.
        EXPECT_NEAR(rate.bps, c.bps, 1e-9 * std::max(1.0, c.bps));
        EXPECT_NEAR(rate.level, c.level, 1e-12);
    }
    EXPECT_EQ(format_network_speed(1500000), "12.0 Mbits/s");
}

// NaN maps to 0 instead of passing through.
TEST(ClampPercent, Bounds) {
    EXPECT_EQ(clamp_percent(180), 100);
    EXPECT_EQ(clamp_percent(-3), 0);
    EXPECT_EQ(clamp_percent(42.5), 42.5);
    EXPECT_EQ(clamp_percent(std::numeric_limits<double>::quiet_NaN()), 0);
}
