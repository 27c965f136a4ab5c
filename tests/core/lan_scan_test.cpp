/*
 * Checks the LAN scan helpers. Neighbour rows are read from arp -a output in two languages or from
 * /proc/net/arp text. Port lists are parsed from a comma-separated field, and test_ports sends
 * probes through a PortProbe and turns the answers into report lines. RecordingProbe answers in
 * place of the network and records every probe. ScriptedLauncher answers for the arp command, and
 * probe_allowed decides which rows may be probed at all.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "core/app/launcher.h"
#include "core/tools/lan_scan.h"
#include "testing/fake_launcher.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::ScriptedLauncher;

namespace {

// Returns each entry's normalised text, which is kept even when its port is out of range.
std::vector<std::string> numbers_of(const std::vector<PortRequest>& ports) {
    std::vector<std::string> out;
    for (const PortRequest& p : ports) out.push_back(p.number);
    return out;
}

// Records every probe and answers "open" for the ports in `open_ports`.
class RecordingProbe : public PortProbe {
public:
    struct Call {
        std::string ip;
        std::uint16_t port;
        std::chrono::milliseconds timeout;
    };
    std::vector<std::uint16_t> open_ports;
    // Called before answering (a test cancels from here).
    std::function<void(std::size_t call_index)> on_probe;
    bool answer_cancelled = false;
    std::vector<Call> calls;

    // on_probe runs after the call is recorded, so a cancel raised there still leaves this probe
    // counted and answered.
    ProbeOutcome probe(std::string_view ip, std::uint16_t port, std::chrono::milliseconds timeout,
                       const CancelToken&) override {
        calls.push_back({std::string(ip), port, timeout});
        if (on_probe) on_probe(calls.size() - 1);
        if (answer_cancelled) return ProbeOutcome::cancelled;
        for (std::uint16_t p : open_ports)
            if (p == port) return ProbeOutcome::open;
        return ProbeOutcome::closed;
    }
};

// A row the probe filter allows, used as the target of the port tests.
const DeviceRow ROUTER{"192.0.2.1", "aa-bb-cc-dd-ee-ff", DEVICE_DETECTED};

}  // namespace

TEST(LanScanArp, WindowsOutputInBothLanguages) {
    const std::string english =
        "\r\n"
        "Interface: 192.0.2.10 --- 0xb\r\n"
        "  Internet Address      Physical Address      Type\r\n"
        "  192.0.2.1             aa-bb-cc-dd-ee-ff     dynamic   \r\n"
        "  192.0.2.255           ff-ff-ff-ff-ff-ff     static    \r\n"
        "  224.0.0.22            01-00-5e-00-00-16     static    \r\n"
        "\r\n"
        "Interface: 198.51.100.4 --- 0x12\r\n"
        "  Internet Address      Physical Address      Type\r\n"
        "  198.51.100.7          00-15-5d-01-02-03     dynamic   \r\n";
    const std::string french =
        "\r\n"
        "Interface : 192.0.2.10 --- 0xb\r\n"
        "  Adresse Internet      Adresse physique      Type\r\n"
        "  192.0.2.1             aa-bb-cc-dd-ee-ff     dynamique \r\n"
        "  192.0.2.255           ff-ff-ff-ff-ff-ff     statique  \r\n"
        "  224.0.0.22            01-00-5e-00-00-16     statique  \r\n"
        "\r\n"
        "Interface : 198.51.100.4 --- 0x12\r\n"
        "  Adresse Internet      Adresse physique      Type\r\n"
        "  198.51.100.7          00-15-5d-01-02-03     dynamique \r\n";
    // Every entry keeps the same status in both languages, broadcast and multicast rows included;
    // interface and column header lines are skipped.
    const std::vector<DeviceRow> expected = {
        {"192.0.2.1", "aa-bb-cc-dd-ee-ff", "Détecté"},
        {"192.0.2.255", "ff-ff-ff-ff-ff-ff", "Détecté"},
        {"224.0.0.22", "01-00-5e-00-00-16", "Détecté"},
        {"198.51.100.7", "00-15-5d-01-02-03", "Détecté"},
    };
    for (const auto& [name, text] : {std::pair{"english", english}, std::pair{"french", french}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(parse_arp_output(text), expected);
        // The same with LF line ends.
        std::string lf = text;
        std::erase(lf, '\r');
        EXPECT_EQ(parse_arp_output(lf), expected);
    }
}

TEST(LanScanArp, LinesThatAreNotEntries) {
    // An entry needs a third field, a hyphenated MAC and a strict dotted-decimal address.
    const char* lines[] = {
        "No ARP Entries Found.",
        "  192.0.2.1   aa-bb-cc-dd-ee-ff",                       // two fields only
        "  192.0.2.1   aabbccddeeff   dynamic",                  // no hyphen in the MAC
        "  router.lan.example.com  aa-bb-cc-dd-ee-ff  dynamic",  // three dots, but a name
        "  192.0.2  aa-bb-cc-dd-ee-ff  dynamic",                 // two dots
        "  192.0.2.1.5  aa-bb-cc-dd-ee-ff  dynamic",
        "  192.0.2.256  aa-bb-cc-dd-ee-ff  dynamic",
        "  192.0.02.1  aa-bb-cc-dd-ee-ff  dynamic",  // a leading zero reads as octal elsewhere
        "Interface: 192.0.2.10 --- 0xb",
        "",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(parse_arp_output(line).empty());
    }
}

TEST(LanScanProcArp, OnlyCompleteEntriesWithWindowsStyleMac) {
    const std::string text =
        "IP address       HW type     Flags       HW address            Mask     Device\n"
        "192.0.2.1        0x1         0x2         AA:BB:cc:dd:ee:0f     *        veth0\n"
        "192.0.2.9        0x1         0x6         02:00:00:00:00:09     *        veth0\n"
        "192.0.2.44       0x1         0x0         00:00:00:00:00:00     *        veth0\n"
        "192.0.2.45       0x1         0x4         00:00:00:00:00:00     *        veth0\n"
        "198.51.100.3     0x1         0x2         02:11:22:33:44:55     *        eth1\n";
    // A row is kept when its flags include the 0x2 bit, as 0x2 and 0x6 do, and dropped for 0x0 and
    // 0x4. Its MAC is lower-cased and joined with hyphens like the Windows rows.
    const std::vector<DeviceRow> expected = {
        {"192.0.2.1", "aa-bb-cc-dd-ee-0f", "Détecté"},
        {"192.0.2.9", "02-00-00-00-00-09", "Détecté"},
        {"198.51.100.3", "02-11-22-33-44-55", "Détecté"},
    };
    EXPECT_EQ(parse_proc_net_arp(text), expected);
    EXPECT_TRUE(
        parse_proc_net_arp("IP address       HW type     Flags       HW address            Mask     Device\n").empty());
    // A MAC that does not parse, or flags that are not hex, drop the row.
    EXPECT_TRUE(
        parse_proc_net_arp("192.0.2.1 0x1 0x2 not-a-mac * eth0\n192.0.2.2 0x1 zz 02:00:00:00:00:02 * eth0").empty());
}

TEST(LanScanPorts, FieldReading) {
    struct Case {
        const char* text;
        // nullopt rejects the whole field. Blanks and empty items are dropped, duplicates are
        // kept, and signs and leading zeros are normalised, with -5 left as text for the range
        // check. Letters, inner blanks, a lone sign, other separators, hex and decimals all
        // reject.
        std::optional<std::vector<std::string>> numbers;
    } cases[] = {
        {"80,443", std::vector<std::string>{"80", "443"}},
        {"80, 443 ,,22", std::vector<std::string>{"80", "443", "22"}},
        {" , ,", std::vector<std::string>{}},
        {"", std::vector<std::string>{}},
        {"22,22", std::vector<std::string>{"22", "22"}},
        {"+80,080,-0,-5", std::vector<std::string>{"80", "80", "0", "-5"}},
        {"80,web", std::nullopt},
        {"80,4 43", std::nullopt},
        {"80,-", std::nullopt},
        {"80;443", std::nullopt},
        {"0x50", std::nullopt},
        {"8.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ports = parse_port_list(c.text);
        ASSERT_EQ(ports.has_value(), c.numbers.has_value());
        if (ports) EXPECT_EQ(numbers_of(*ports), *c.numbers);
    }
}

TEST(LanScanPorts, RangeWithoutOverflow) {
    struct Case {
        const char* text;
        // The digits are checked against 1..65535 without wrapping, so oversized values give no
        // port instead of a small one, and leading zeros are accepted.
        std::optional<std::uint16_t> port;
    } cases[] = {
        {"1", 1},
        {"65535", 65535},
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"65536", std::nullopt},
        {"70000", std::nullopt},  // 70000 mod 65536 would be 4464
        {"100000000000000000000", std::nullopt},
        {"00000000000000000443", 443},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto ports = parse_port_list(c.text);
        ASSERT_TRUE(ports && ports->size() == 1);
        EXPECT_EQ(ports->front().port, c.port);
    }
}

TEST(LanScanPorts, TestsInOrderFirstTwentyOnly) {
    RecordingProbe probe;
    probe.open_ports = {443};
    const auto ports = parse_port_list("80, 443 ,,22");
    ASSERT_TRUE(ports);
    // Ports are probed in input order with a 450 ms timeout each. Open and closed-or-filtered
    // answers get different report words.
    const std::vector<PortResult> results = test_ports(probe, ROUTER, *ports);
    ASSERT_EQ(probe.calls.size(), 3u);
    EXPECT_EQ(probe.calls[0].port, 80);
    EXPECT_EQ(probe.calls[1].port, 443);
    EXPECT_EQ(probe.calls[2].port, 22);
    for (const auto& call : probe.calls) {
        EXPECT_EQ(call.ip, "192.0.2.1");
        EXPECT_EQ(call.timeout, std::chrono::milliseconds(450));
    }
    EXPECT_EQ(port_report(results), "Port 80 : fermé ou filtré\nPort 443 : ouvert\nPort 22 : fermé ou filtré");
    EXPECT_EQ(port_report_box("192.0.2.1", results),
              "Appareil : 192.0.2.1\n\nPort 80 : fermé ou filtré\nPort 443 : ouvert\nPort 22 : fermé ou filtré");

    std::string many;
    // 25 ports, 1001 to 1025: only the first 20 are probed and reported.
    for (int p = 1; p <= 25; ++p) many += (many.empty() ? "" : ",") + std::to_string(1000 + p);
    RecordingProbe counting;
    const std::vector<PortResult> first = test_ports(counting, ROUTER, *parse_port_list(many));
    ASSERT_EQ(counting.calls.size(), 20u);
    EXPECT_EQ(counting.calls.back().port, 1020);
    EXPECT_EQ(first.size(), 20u);
}

TEST(LanScanPorts, OutOfRangeSendsNothing) {
    RecordingProbe probe;
    const std::vector<PortResult> results =
        test_ports(probe, ROUTER, *parse_port_list("-5, 0, 70000, 100000000000000000000"));
    EXPECT_TRUE(probe.calls.empty());
    EXPECT_EQ(port_report(results),
              "Port -5 : fermé ou filtré\nPort 0 : fermé ou filtré\nPort 70000 : fermé ou filtré\n"
              "Port 100000000000000000000 : fermé ou filtré");
}

TEST(LanScanPorts, DevicesThatAreNeverProbed) {
    // Multicast, broadcast by address or MAC, group MACs, the unspecified address, the 240 block
    // and names are refused, and every port is still reported.
    const DeviceRow devices[] = {
        {"224.0.0.22", "01-00-5e-00-00-16", DEVICE_DETECTED},  // multicast
        {"239.255.255.250", "", DEVICE_DETECTED},
        {"255.255.255.255", "ff-ff-ff-ff-ff-ff", DEVICE_DETECTED},
        {"192.0.2.255", "ff-ff-ff-ff-ff-ff", DEVICE_DETECTED},  // a subnet's broadcast, known by its MAC
        {"192.0.2.7", "01-00-5e-7f-ff-fa", DEVICE_DETECTED},    // a group MAC
        {"0.0.0.0", "aa-bb-cc-dd-ee-ff", DEVICE_DETECTED},
        {"240.0.0.1", "aa-bb-cc-dd-ee-ff", DEVICE_DETECTED},
        {"router.example", "aa-bb-cc-dd-ee-ff", DEVICE_DETECTED},
    };
    for (const DeviceRow& device : devices) {
        SCOPED_TRACE(device.ip + " " + device.mac);
        EXPECT_FALSE(probe_allowed(device.ip, device.mac));
        RecordingProbe probe;
        const auto results = test_ports(probe, device, *parse_port_list("80,443"));
        EXPECT_TRUE(probe.calls.empty());
        EXPECT_EQ(port_report(results), "Port 80 : fermé ou filtré\nPort 443 : fermé ou filtré");
    }
    // Loopback is allowed, and the MAC argument has a default.
    EXPECT_TRUE(probe_allowed("192.0.2.1", "aa-bb-cc-dd-ee-ff"));
    EXPECT_TRUE(probe_allowed("127.0.0.1"));
}

TEST(LanScanPorts, CancelStopsBeforeTheNextPort) {
    const CancelToken cancel = CancelToken::make();
    RecordingProbe probe;
    probe.on_probe = [&](std::size_t index) {
        // Cancelling during the second probe lets it finish and count, but no third port is sent.
        if (index == 1) cancel.cancel();
    };
    const auto results = test_ports(probe, ROUTER, *parse_port_list("21,22,23,24"), cancel);
    EXPECT_EQ(probe.calls.size(), 2u);
    EXPECT_EQ(results.size(), 2u);

    // A probe ended by the cancel is not a result.
    RecordingProbe ended;
    ended.answer_cancelled = true;
    EXPECT_TRUE(test_ports(ended, ROUTER, *parse_port_list("21,22"), cancel).empty());
    EXPECT_TRUE(ended.calls.empty());  // already cancelled: nothing sent
    RecordingProbe interrupted;
    interrupted.answer_cancelled = true;
    // Without a token, a cancelled answer still ends the loop and is left out of the results.
    EXPECT_TRUE(test_ports(interrupted, ROUTER, *parse_port_list("21,22")).empty());
    EXPECT_EQ(interrupted.calls.size(), 1u);
}

TEST(LanScanStatus, Texts) {
    EXPECT_EQ(detection_status(0), "0 appareil(s) détecté(s).");
    EXPECT_EQ(detection_status(3), "3 appareil(s) détecté(s).");
}

TEST(LanScanArpCommand, RunsArpAndReportsFailures) {
    {
        ScriptedLauncher launcher;
        launcher.when("arp", {0, "Interface: 192.0.2.10 --- 0xb\r\n  192.0.2.1   aa-bb-cc-dd-ee-ff   dynamic\r\n", ""});
        ArpCommandSource source(launcher);
        const auto rows = source.read_neighbours({});
        ASSERT_TRUE(rows);
        EXPECT_EQ(*rows, (std::vector<DeviceRow>{ROUTER}));
        ASSERT_EQ(launcher.calls().size(), 1u);
        // The source runs arp -a with a 12 second limit.
        EXPECT_EQ(launcher.calls()[0].args, (std::vector<std::string>{"arp", "-a"}));
        EXPECT_EQ(launcher.calls()[0].options.timeout, 12.0);
    }
    {
        // An empty cache: a sentence and exit status 1 are zero devices, not an error.
        ScriptedLauncher launcher;
        launcher.when("arp", {1, "No ARP Entries Found.\r\n", ""});
        const auto rows = ArpCommandSource(launcher).read_neighbours({});
        ASSERT_TRUE(rows);
        EXPECT_TRUE(rows->empty());
    }
    {
        ScriptedLauncher launcher;
        launcher.when("arp").timeout = true;
        const auto rows = ArpCommandSource(launcher).read_neighbours({});
        ASSERT_FALSE(rows);
        // The timeout message is in French and names the limit.
        EXPECT_EQ(rows.error().text, "La commande arp n’a pas répondu en 12 s.");
    }
    {
        ScriptedLauncher launcher;
        launcher.when("arp").launch_error = true;
        const auto rows = ArpCommandSource(launcher).read_neighbours({});
        ASSERT_FALSE(rows);
        EXPECT_FALSE(rows.error().text.empty());
    }
}

TEST(LanScanIpv4, StrictDottedDecimal) {
    // Only four decimal parts of 0..255 without leading zeros, signs, spaces or hex are read, as
    // bytes in written order.
    EXPECT_EQ(parse_ipv4("192.0.2.1"), (std::array<std::uint8_t, 4>{192, 0, 2, 1}));
    EXPECT_EQ(parse_ipv4("0.0.0.0"), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(parse_ipv4("255.255.255.255"), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    for (const char* bad : {"", "1.2.3", "1.2.3.4.", ".1.2.3", "1..2.3", "01.2.3.4", "1.2.3.4 ", "256.1.1.1",
                            "1.2.3.4x", "0x7f.0.0.1", "1234.1.1.1", "::1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parse_ipv4(bad));
    }
}
