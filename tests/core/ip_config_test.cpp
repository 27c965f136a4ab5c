/*
 * Checks the IP configuration feature without touching the system. parse_ip_configuration reads
 * the JSON printed by a PowerShell script into AdapterRecord values. The formatting helpers turn
 * records into the sheet, box and file text, and PowerShellIpConfigSource runs the script through
 * a launcher. The Linux helpers build the same records from links, addresses, routes and
 * resolv.conf text. ScriptedLauncher returns scripted run results and records each call for
 * inspection.
 */
#include <gtest/gtest.h>

#include "core/app/launcher.h"
#include "core/network/ip_config.h"
#include "testing/fake_launcher.h"
#include "testing/ps_literal.h"

using namespace velmora;
using namespace velmora::network;
using velmora::testing::ScriptedLauncher;

namespace {

// Parses the output as a successful run with no error text. A failure is reported with its
// message, and an empty list is returned so a case loop keeps checking the other rows.
std::vector<AdapterRecord> parsed(const std::string& out, const char* lang = "fr") {
    const auto result = parse_ip_configuration(RunResult{0, out, ""}, lang);
    EXPECT_TRUE(result) << (result ? "" : result.error().text);
    return result ? *result : std::vector<AdapterRecord>{};
}

// A fixed local time keeps the header and file name exact.
const sysinfo::LocalTime FIXED{2026, 8, 4, 14, 5, 9};

// An adapter with every list filled and both address families, for the full sheet.
AdapterRecord ethernet() {
    AdapterRecord a;
    a.description = "Intel(R) Ethernet Connection I219-V";
    a.mac = "00:1B:21:3A:4F:5C";
    a.dhcp = true;
    a.ipv4 = {"192.0.2.10"};
    a.ipv6 = {"fe80::1c2d:3e4f:5a6b:7c8d", "2001:db8::10"};
    a.gateway = {"192.0.2.1", "fe80::1"};
    a.dns = {"192.0.2.53", "198.51.100.53"};
    return a;
}

// An adapter with only an IPv4 address, so its other lists print as dashes.
AdapterRecord without_dns() {
    AdapterRecord a;
    a.description = "Hyper-V Virtual Ethernet Adapter";
    a.mac = "-";
    a.dhcp = false;
    a.ipv4 = {"198.51.100.7"};
    return a;
}

}  // namespace

TEST(IpConfigParse, SingleObjectIsOneAdapter) {
    // A lone object rather than a list reads as one adapter, and absent fields such as the IPv6
    // list stay empty.
    const auto adapters = parsed(
        "{\"Description\":\"Realtek PCIe GbE\",\"MACAddress\":\"00:E0:4C:68:01:02\",\"DHCPEnabled\":true,"
        "\"IPAddress\":[\"192.0.2.10\"],\"DefaultIPGateway\":[\"192.0.2.1\"],\"DNSServerSearchOrder\":[\"192.0.2.1\"]"
        "}");
    ASSERT_EQ(adapters.size(), 1u);
    AdapterRecord expected;
    expected.description = "Realtek PCIe GbE";
    expected.mac = "00:E0:4C:68:01:02";
    expected.dhcp = true;
    expected.ipv4 = {"192.0.2.10"};
    expected.gateway = {"192.0.2.1"};
    expected.dns = {"192.0.2.1"};
    EXPECT_EQ(adapters[0], expected);
    EXPECT_EQ(ip_adapter_count_text(adapters.size(), "fr"), "1 carte réseau détectée");
}

TEST(IpConfigParse, ListKeepsOrderAndSplitsAddressFamilies) {
    // Input order is kept. An IPv4-mapped IPv6 address is listed under both families, a plain
    // string stands for a one-element list, and a null list reads as empty.
    const auto adapters = parsed(
        "[{\"Description\":\"A\",\"IPAddress\":[\"192.0.2.10\",\"fe80::1\",\"::ffff:192.0.2.10\"]},"
        "{\"Description\":\"B\",\"IPAddress\":\"198.51.100.7\",\"DefaultIPGateway\":\"198.51.100.1\","
        "\"DNSServerSearchOrder\":null}]");
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_EQ(adapters[0].description, "A");
    EXPECT_EQ(adapters[0].ipv4, (std::vector<std::string>{"192.0.2.10", "::ffff:192.0.2.10"}));
    EXPECT_EQ(adapters[0].ipv6, (std::vector<std::string>{"fe80::1", "::ffff:192.0.2.10"}));
    EXPECT_EQ(adapters[1].description, "B");
    EXPECT_EQ(adapters[1].ipv4, (std::vector<std::string>{"198.51.100.7"}));
    EXPECT_TRUE(adapters[1].ipv6.empty());
    EXPECT_EQ(adapters[1].gateway, (std::vector<std::string>{"198.51.100.1"}));
    EXPECT_TRUE(adapters[1].dns.empty());
}

TEST(IpConfigParse, MissingAndOddFields) {
    struct Case {
        const char* name;
        const char* json;
        const char* lang;
        std::string description, mac;
        // Absent, null or empty text gives a default description in the chosen language and a dash
        // for the MAC. DHCP accepts a boolean, the words True and False, or a number.
        bool dhcp;
    } cases[] = {
        {"all missing", "{}", "fr", "Carte réseau", "-", false},
        {"all missing, English", "{}", "en", "Network adapter", "-", false},
        {"nulls", "{\"Description\":null,\"MACAddress\":null,\"DHCPEnabled\":null}", "fr", "Carte réseau", "-", false},
        {"empty texts", "{\"Description\":\"\",\"MACAddress\":\"\",\"DHCPEnabled\":false}", "fr", "Carte réseau", "-",
         false},
        {"dhcp as text true", "{\"DHCPEnabled\":\"True\"}", "fr", "Carte réseau", "-", true},
        {"dhcp as text false", "{\"DHCPEnabled\":\"False\"}", "fr", "Carte réseau", "-", false},
        {"dhcp as number", "{\"DHCPEnabled\":1}", "fr", "Carte réseau", "-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto adapters = parsed(c.json, c.lang);
        ASSERT_EQ(adapters.size(), 1u);
        EXPECT_EQ(adapters[0].description, c.description);
        EXPECT_EQ(adapters[0].mac, c.mac);
        EXPECT_EQ(adapters[0].dhcp, c.dhcp);
    }
    // Null elements of an array are dropped; other values become text.
    const auto odd = parsed("{\"IPAddress\":[null,\"192.0.2.4\"],\"DNSServerSearchOrder\":[5]}");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].ipv4, (std::vector<std::string>{"192.0.2.4"}));
    EXPECT_EQ(odd[0].dns, (std::vector<std::string>{"5"}));
}

TEST(IpConfigParse, EmptyAndOtherShapes) {
    struct Case {
        const char* name;
        std::string out;
        // Blanks and a byte-order mark alone mean zero adapters, not an error, and so does JSON
        // that is neither an object nor a list. In a list only the objects count.
        std::size_t adapters;
    } cases[] = {
        {"empty", "", 0},
        {"blanks", " \r\n\t", 0},
        {"byte-order mark only", "\xEF\xBB\xBF", 0},
        {"byte-order mark and blanks", "\xEF\xBB\xBF  \r\n", 0},
        {"byte-order mark before a list", "\xEF\xBB\xBF[{\"Description\":\"A\"}]\r\n", 1},
        {"empty list", "[]", 0},
        {"a number", "42", 0},
        {"a text", "\"adapter\"", 0},
        {"list of non-objects", "[1,\"x\",null,{\"Description\":\"A\"}]", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parsed(c.out).size(), c.adapters);
    }
}

TEST(IpConfigParse, FailuresCarryTheirText) {
    struct Case {
        const char* name;
        // With a non-zero exit the error is the trimmed error output, else the trimmed standard
        // output, else a fixed phrase. A zero exit with unreadable JSON carries the JSON library's
        // parse error message.
        RunResult run;
        std::string text;  // empty: anything not empty
    } cases[] = {
        {"error output", {1, "out", "  Get-CimInstance : Accès refusé\r\n"}, "Get-CimInstance : Accès refusé"},
        {"output only", {1, " partial \n", ""}, "partial"},
        {"nothing", {2, "", " \r\n"}, "PowerShell error"},
        {"not JSON", {0, "hello", ""}, ""},
        {"cut JSON", {0, "[{\"Description\":", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parse_ip_configuration(c.run, "fr");
        ASSERT_FALSE(result);
        if (c.text.empty()) {
            EXPECT_NE(result.error().text.find("parse error"), std::string::npos) << result.error().text;
        } else {
            EXPECT_EQ(result.error().text, c.text);
        }
    }
}

TEST(IpConfigSheet, ExactTextInBothLanguages) {
    const std::vector<AdapterRecord> adapters = {ethernet(), without_dns()};
    // The header is a title, the time as day/month/year and hours:minutes:seconds, a 68-character
    // rule and a blank line. Adapters are numbered from 1 and separated by blank lines. Lists are
    // joined by a comma and a space, an empty list shows as a dash, and no newline follows the
    // last line.
    const std::string rule(68, '=');
    EXPECT_EQ(format_ip_configuration_text(adapters, FIXED, "fr"),
              "Velmora - Configuration IP\n"
              "04/08/2026 14:05:09\n" +
                  rule +
                  "\n"
                  "\n"
                  "Carte réseau 1 : Intel(R) Ethernet Connection I219-V\n"
                  "Adresse IPv4 : 192.0.2.10\n"
                  "Adresse IPv6 : fe80::1c2d:3e4f:5a6b:7c8d, 2001:db8::10\n"
                  "Passerelle : 192.0.2.1, fe80::1\n"
                  "Serveurs DNS : 192.0.2.53, 198.51.100.53\n"
                  "DHCP : Activé\n"
                  "Adresse MAC : 00:1B:21:3A:4F:5C\n"
                  "\n"
                  "Carte réseau 2 : Hyper-V Virtual Ethernet Adapter\n"
                  "Adresse IPv4 : 198.51.100.7\n"
                  "Adresse IPv6 : -\n"
                  "Passerelle : -\n"
                  "Serveurs DNS : -\n"
                  "DHCP : Désactivé\n"
                  "Adresse MAC : -");
    EXPECT_EQ(format_ip_configuration_text({without_dns()}, sysinfo::LocalTime{2027, 12, 31, 9, 0, 0}, "en"),
              "Velmora - IP Configuration\n"
              "31/12/2027 09:00:00\n" +
                  rule +
                  "\n"
                  "\n"
                  "Network adapter 1 : Hyper-V Virtual Ethernet Adapter\n"
                  "IPv4 address : 198.51.100.7\n"
                  "IPv6 address : -\n"
                  "Gateway : -\n"
                  "DNS servers : -\n"
                  "DHCP : Disabled\n"
                  "MAC address : -");
}

TEST(IpConfigSheet, HeaderOnlyWithoutAdapters) {
    // With no adapters the text ends right after the rule.
    EXPECT_EQ(format_ip_configuration_text({}, FIXED, "fr"),
              "Velmora - Configuration IP\n04/08/2026 14:05:09\n" + std::string(68, '='));
}

TEST(IpConfigSheet, BoxListsCountsFileNameAndBytes) {
    // In the box, several addresses share one line with a spaced separator, and an empty list is a
    // dash.
    EXPECT_EQ(ip_box_list(ethernet().ipv6), "fe80::1c2d:3e4f:5a6b:7c8d  \u2022  2001:db8::10");
    EXPECT_EQ(ip_box_list({}), "-");
    EXPECT_EQ(ip_box_list({"192.0.2.10"}), "192.0.2.10");
    struct Count {
        std::size_t n;
        const char* fr;
        const char* en;
    } counts[] = {
        {0, "0 cartes réseau détectées", "0 network adapters detected"},
        {1, "1 carte réseau détectée", "1 network adapter detected"},
        {2, "2 cartes réseau détectées", "2 network adapters detected"},
    };
    // Only a count of one is singular in either language; zero takes the plural.
    for (const Count& c : counts) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(ip_adapter_count_text(c.n, "fr"), c.fr);
        EXPECT_EQ(ip_adapter_count_text(c.n, "en"), c.en);
    }
    // The name carries the date and the time down to minutes, without seconds.
    EXPECT_EQ(ip_config_file_name(FIXED), "Velmora_Configuration_IP_20260804_1405.txt");
    // With the flag each newline, including those of blank lines, becomes CR LF; without it the
    // text is unchanged.
    EXPECT_EQ(ip_config_file_bytes("a\nb\n\nc", true), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(ip_config_file_bytes("a\nb", false), "a\nb");
}

TEST(IpConfigScript, CommandAndScriptText) {
    const auto command = ip_config_command();
    // Six fixed arguments start the shell without a profile or prompts and with execution policy
    // bypassed; the seventh is the script.
    ASSERT_EQ(command.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(command.begin(), command.begin() + 6),
              (std::vector<std::string>{"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                        "-Command"}));
    const std::string& script = command[6];
    // The script must first switch console output to UTF-8 so the printed JSON arrives as UTF-8.
    EXPECT_EQ(script.rfind("[Console]::OutputEncoding=[System.Text.Encoding]::UTF8;", 0), 0u);
    // The query keeps IP-enabled adapters, stops at the first error, casts scalar fields, wraps
    // address lists in arrays and prints compact JSON four levels deep.
    for (const char* part :
         {"Get-CimInstance Win32_NetworkAdapterConfiguration -Filter \"IPEnabled=True\"", "-ErrorAction Stop",
          "Description=[string]$_.Description", "MACAddress=[string]$_.MACAddress", "DHCPEnabled=[bool]$_.DHCPEnabled",
          "IPAddress=@($_.IPAddress", "DefaultIPGateway=@($_.DefaultIPGateway",
          "DNSServerSearchOrder=@($_.DNSServerSearchOrder", "ConvertTo-Json -Depth 4 -Compress"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(script.find(part), std::string::npos);
    }
    // Nothing from outside goes into the script: its only literal is the error preference.
    std::vector<std::string> literals;
    for (const auto& literal : velmora::testing::ps_literals(script)) literals.push_back(literal.value);
    EXPECT_EQ(literals, (std::vector<std::string>{"Stop"}));
}

TEST(IpConfigSource, PowerShellReadingAndItsFailures) {
    {
        ScriptedLauncher launcher;
        launcher.when("powershell.exe", {0, "{\"Description\":\"A\",\"IPAddress\":[\"192.0.2.3\"]}", ""});
        const auto adapters = PowerShellIpConfigSource(launcher).collect_ip_configuration("fr", {});
        ASSERT_TRUE(adapters);
        ASSERT_EQ(adapters->size(), 1u);
        EXPECT_EQ(adapters->at(0).ipv4, (std::vector<std::string>{"192.0.2.3"}));
        ASSERT_EQ(launcher.calls().size(), 1u);
        EXPECT_EQ(launcher.calls()[0].args, ip_config_command());
        // The source waits at most 12 seconds for the script.
        EXPECT_EQ(launcher.calls()[0].options.timeout, 12.0);
    }
    for (const char* lang : {"fr", "en"}) {
        SCOPED_TRACE(lang);
        ScriptedLauncher launcher;
        launcher.when("powershell.exe").timeout = true;
        const auto adapters = PowerShellIpConfigSource(launcher).collect_ip_configuration(lang, {});
        ASSERT_FALSE(adapters);
        // A short message, never the command line.
        EXPECT_EQ(adapters.error().text, std::string(lang) == "fr" ? "PowerShell n’a pas répondu en 12 s."
                                                                   : "PowerShell did not answer within 12 s.");
    }
    {
        ScriptedLauncher launcher;
        launcher.when("powershell.exe").launch_error = true;
        const auto adapters = PowerShellIpConfigSource(launcher).collect_ip_configuration("fr", {});
        ASSERT_FALSE(adapters);
        // A process that fails to start must not echo the script back in its message.
        EXPECT_EQ(adapters.error().text.find("Get-CimInstance"), std::string::npos);
    }
}

TEST(IpConfigLinux, AssembleRecordsFromLinksAddressesAndRoutes) {
    // Links are an index, a name and a MAC. Addresses are a link index, an IPv6 flag, the text and
    // a permanent flag. Routes are a link index and a gateway.
    const std::vector<LinkInfo> links = {{3, "enp3s0", "00:1B:21:3A:4F:5C"}, {7, "wg0", ""}};
    const std::vector<AddressInfo> addresses = {
        {3, false, "192.0.2.10", false},  // leased: no IFA_F_PERMANENT
        {3, true, "fe80::21b:21ff:fe3a:4f5c", true},
        {7, false, "198.51.100.2", true},
        {9, false, "203.0.113.9", false},  // a link that is down or loopback
        {3, false, "192.0.2.11", true},
    };
    const std::vector<RouteInfo> routes = {{3, "192.0.2.1"}, {3, "fe80::1"}, {9, "203.0.113.1"}, {7, ""}};
    // Addresses and routes for an unknown index are dropped, as is a route without a gateway, and
    // each record keeps input order. The leased address makes the first link DHCP, while the
    // second link, with only permanent addresses, is not.
    const auto records = assemble_adapters(links, addresses, routes, {"192.0.2.53"});
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].description, "enp3s0");
    EXPECT_EQ(records[0].mac, "00:1B:21:3A:4F:5C");
    EXPECT_TRUE(records[0].dhcp);
    EXPECT_EQ(records[0].ipv4, (std::vector<std::string>{"192.0.2.10", "192.0.2.11"}));
    EXPECT_EQ(records[0].ipv6, (std::vector<std::string>{"fe80::21b:21ff:fe3a:4f5c"}));
    EXPECT_EQ(records[0].gateway, (std::vector<std::string>{"192.0.2.1", "fe80::1"}));
    EXPECT_EQ(records[0].dns, (std::vector<std::string>{"192.0.2.53"}));
    EXPECT_EQ(records[1].description, "wg0");
    EXPECT_EQ(records[1].mac, "-");
    EXPECT_FALSE(records[1].dhcp);
    EXPECT_TRUE(records[1].gateway.empty());
}

TEST(IpConfigLinux, MacText) {
    // Six bytes give upper-case hex joined by colons. An all-zero address, any other length or a
    // null pointer give empty text.
    const unsigned char mac[] = {0x00, 0x1b, 0x21, 0x3a, 0x4f, 0x5c};
    const unsigned char zero[6] = {};
    const unsigned char longer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(mac_text(mac, 6), "00:1B:21:3A:4F:5C");
    EXPECT_EQ(mac_text(zero, 6), "");
    EXPECT_EQ(mac_text(longer, 8), "");
    EXPECT_EQ(mac_text(nullptr, 0), "");
}

TEST(IpConfigLinux, ResolvConf) {
    struct Case {
        const char* name;
        const char* text;
        // Only lines whose first word is exactly nameserver and that carry a value count. Lines
        // starting with # or ; and text after a trailing # are ignored. Tabs and CR LF are
        // accepted, and a repeated server is kept once.
        std::vector<std::string> servers;
    } cases[] = {
        {"plain", "nameserver 192.0.2.53\nnameserver 2001:db8::53\n", {"192.0.2.53", "2001:db8::53"}},
        {"comments and options",
         "# generated\n; old\nsearch example.test\noptions edns0\n  nameserver\t198.51.100.1  # primary\r\n",
         {"198.51.100.1"}},
        {"repeats", "nameserver 192.0.2.1\nnameserver 192.0.2.1\n", {"192.0.2.1"}},
        {"not the keyword", "nameservers 192.0.2.1\nnameserver\n#nameserver 192.0.2.2\n", {}},
        {"stub", "nameserver 127.0.0.53\noptions edns0 trust-ad\n", {"127.0.0.53"}},
        // A lone carriage return inside a line ends the address (found by fuzzing).
        {"carriage return", "nameserver 192.0.2.9\rjunk\n", {"192.0.2.9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_resolv_conf(c.text), c.servers);
    }
    // True only when the list holds just the local stub; an empty list or any other server gives
    // false.
    EXPECT_TRUE(only_stub_resolver({"127.0.0.53"}));
    EXPECT_FALSE(only_stub_resolver({"127.0.0.53", "192.0.2.1"}));
    EXPECT_FALSE(only_stub_resolver({}));
}
