/*
 * Tests the Linux IP configuration source. The first test reads the real machine and checks only
 * the shape of each adapter record. The second builds a netlink source over temporary resolv.conf
 * and upstream files to check which DNS servers every adapter carries.
 */
#include <gtest/gtest.h>

#include "os/ip_config_factory.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using velmora::testing::TempDir;
using velmora::testing::write_text;

// The machine's own configuration, read only: whatever it holds, the records
// keep the shapes the window expects.
TEST(LinuxIpConfigSource, TheSystemConfigurationReads) {
    velmora::testing::ScriptedLauncher launcher;
    const auto adapters = os::make_ip_config_source(launcher)->collect_ip_configuration("fr", {});
    ASSERT_TRUE(adapters) << adapters.error().text;
    for (const network::AdapterRecord& a : *adapters) {
        SCOPED_TRACE(a.description);
        EXPECT_FALSE(a.description.empty());
        // The loopback adapter "lo" must not appear among the records.
        EXPECT_NE(a.description, "lo");
        // "-" marks an adapter without a MAC. Any other value must be 17 characters of uppercase
        // hex digits and colons.
        if (a.mac != "-") {
            ASSERT_EQ(a.mac.size(), 17u);
            for (char c : a.mac) EXPECT_TRUE(c == ':' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a.mac;
        }
        for (const std::string& v4 : a.ipv4) EXPECT_NE(v4.find('.'), std::string::npos);
        for (const std::string& v6 : a.ipv6) EXPECT_NE(v6.find(':'), std::string::npos);
    }
    // A call count of zero shows the source gathered everything without starting any program
    // through the launcher.
    EXPECT_EQ(launcher.call_count(), 0u);
}

TEST(LinuxIpConfigSource, DnsFromTheStubsUpstreamFile) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* resolv;
        const char* upstream;
        std::vector<std::string> dns;
    } cases[] = {
        {"plain servers", "nameserver 192.0.2.53\n", "nameserver 198.51.100.1\n", {"192.0.2.53"}},
        {"stub", "nameserver 127.0.0.53\n", "nameserver 198.51.100.1\n", {"198.51.100.1"}},
        {"stub without upstream", "nameserver 127.0.0.53\n", nullptr, {"127.0.0.53"}},
        {"no file", nullptr, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are removed before each case so that one case's files cannot carry into the
        // next; removing a missing file only returns false.
        std::filesystem::remove(dir / "resolv.conf");
        std::filesystem::remove(dir / "upstream.conf");
        if (c.resolv) write_text(dir / "resolv.conf", c.resolv);
        if (c.upstream) write_text(dir / "upstream.conf", c.upstream);
        const auto adapters = os::make_netlink_ip_config_source(dir / "resolv.conf", dir / "upstream.conf")
                                  ->collect_ip_configuration("fr", {});
        ASSERT_TRUE(adapters) << adapters.error().text;
        for (const network::AdapterRecord& a : *adapters) EXPECT_EQ(a.dns, c.dns) << a.description;
        // The skip comes after the check, but it ends the whole test, so later cases do not run on
        // a machine with no adapter up.
        if (adapters->empty()) GTEST_SKIP() << "no adapter is up here to carry the servers";
    }
}
