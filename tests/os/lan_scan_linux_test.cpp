/*
 * Tests the Linux neighbour sources. One turns an ARP table file at a given path into device rows.
 * The other reads the system's own table. The tests check that the row with flags 0x0 is left out,
 * that colons in the hardware address become dashes, and that a missing file gives an error naming
 * the path. The system source must give well-formed rows without using the launcher.
 */
#include <gtest/gtest.h>

#include "os/lan_scan_factory.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using velmora::testing::TempDir;
using velmora::testing::write_text;

TEST(LinuxNeighbourSource, ReadsTheArpTableFile) {
    TempDir dir;
    write_text(dir / "arp",
               "IP address       HW type     Flags       HW address            Mask     Device\n"
               "192.0.2.1        0x1         0x2         02:00:00:00:00:01     *        veth0\n"
               "192.0.2.2        0x1         0x0         00:00:00:00:00:00     *        veth0\n");
    const auto rows = os::make_proc_arp_source(dir / "arp")->read_neighbours({});
    ASSERT_TRUE(rows) << rows.error().text;
    // Only the first table row remains, with a dashed address and the fixed label.
    EXPECT_EQ(*rows, (std::vector<tools::DeviceRow>{{"192.0.2.1", "02-00-00-00-00-01", "Détecté"}}));

    const auto missing = os::make_proc_arp_source(dir / "absent")->read_neighbours({});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().text.find("absent"), std::string::npos);
}

TEST(LinuxNeighbourSource, TheSystemTableReadsAndRunsNothing) {
    velmora::testing::ScriptedLauncher launcher;
    const auto rows = os::make_neighbour_source(launcher)->read_neighbours({});
    ASSERT_TRUE(rows) << rows.error().text;
    for (const tools::DeviceRow& row : *rows) {
        EXPECT_TRUE(tools::parse_ipv4(row.ip)) << row.ip;
        EXPECT_EQ(row.mac.size(), 17u) << row.mac;
    }
    // No call on the scripted launcher shows the table was read without running any command.
    EXPECT_EQ(launcher.call_count(), 0u);
}
