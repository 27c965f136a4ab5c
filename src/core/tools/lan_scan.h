#pragma once

// The network devices tool: the neighbours this PC already knows (the ARP cache,
// nothing is sent to find them) and a test of chosen TCP ports of one of them.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/cancel.h"
#include "core/app/result.h"

namespace velmora {
class Launcher;
}

namespace velmora::tools {

inline constexpr const char* DEVICE_DETECTED = "Détecté";
inline constexpr const char* PORT_OPEN = "ouvert";
inline constexpr const char* PORT_CLOSED = "fermé ou filtré";
inline constexpr const char* DEFAULT_PORTS = "80,443";
// Ports tested per run; further ones are ignored.
inline constexpr std::size_t MAX_TESTED_PORTS = 20;
inline constexpr std::chrono::milliseconds PORT_TIMEOUT{450};
inline constexpr double ARP_TIMEOUT_S = 12;

// One neighbour: its IPv4 address and its MAC address as the system prints it.
struct DeviceRow {
    std::string ip;
    std::string mac;
    std::string state = DEVICE_DETECTED;
    friend bool operator==(const DeviceRow&, const DeviceRow&) = default;
};

// A dotted-decimal IPv4 address: four numbers 0-255 without leading zeros (so that
// no reader takes them as octal). Names and other forms give none.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text);

// The entries of `arp -a` (any language, LF or CR LF): lines of at least three
// fields whose first is a numeric IPv4 address and whose second holds a hyphen.
// Interface headers and column titles give none; broadcast and multicast entries
// are rows like any other.
std::vector<DeviceRow> parse_arp_output(std::string_view output);

// The complete entries of /proc/net/arp (flag 0x2 set; failed and incomplete ones,
// flags 0x0, give none), their MAC written aa-bb-cc-dd-ee-ff as on Windows.
std::vector<DeviceRow> parse_proc_net_arp(std::string_view text);

// One piece of the port field: the number as written (canonical decimal, sign
// kept) and the port it names, none outside 1-65535.
struct PortRequest {
    std::string number;
    std::optional<std::uint16_t> port;
    friend bool operator==(const PortRequest&, const PortRequest&) = default;
};

// The port field: pieces split on commas, trimmed, empty ones dropped, each a
// whole number (any size, negative included). None when a piece is not a whole
// number ("Liste de ports invalide.").
std::optional<std::vector<PortRequest>> parse_port_list(std::string_view text);

// Whether a probe may be sent to this neighbour at all: a numeric unicast
// address (not 0.0.0.0/8, multicast, reserved or broadcast) whose MAC, when
// given, is neither the broadcast nor a multicast address.
bool probe_allowed(std::string_view ip, std::string_view mac = {});

enum class ProbeOutcome { open, closed, cancelled };

// Outgoing TCP connections to test a port.
class PortProbe {
public:
    virtual ~PortProbe() = default;
    // A non-blocking connect to `ipv4` (numeric only, never looked up) and `port`,
    // waiting at most `timeout`; an accepted connection is closed at once. Any
    // error, refusal or time-out is `closed`; a cancel ends the wait (`cancelled`).
    virtual ProbeOutcome probe(std::string_view ipv4, std::uint16_t port, std::chrono::milliseconds timeout,
                               const CancelToken& cancel) = 0;
};

struct PortResult {
    std::string number;
    bool open = false;
    friend bool operator==(const PortResult&, const PortResult&) = default;
};

// Tests the first 20 requests one after another. A port outside 1-65535, or a
// device that must not be probed (probe_allowed), reads "fermé ou filtré" with
// nothing sent. A cancel stops before the next port; the ports done so far are
// returned.
std::vector<PortResult> test_ports(PortProbe& probe, const DeviceRow& device, const std::vector<PortRequest>& ports,
                                   const CancelToken& cancel = {}, std::chrono::milliseconds timeout = PORT_TIMEOUT);

// "Port 80 : ouvert", one line per result, joined by line breaks.
std::string port_report(const std::vector<PortResult>& results);
// The result box: "Appareil : " + address, a blank line, the report.
std::string port_report_box(std::string_view address, const std::vector<PortResult>& results);
// The status line after a detection: "3 appareil(s) détecté(s)."
std::string detection_status(std::size_t count);

// Where the neighbours come from.
class NeighbourSource {
public:
    virtual ~NeighbourSource() = default;
    // The neighbours in the system's order, or the failure's text.
    virtual Result<std::vector<DeviceRow>> read_neighbours(const CancelToken& cancel) = 0;
};

// `arp -a` through the hidden runner (12 s), parsed by parse_arp_output whatever
// its exit code (with an empty cache it prints a sentence and exits 1). A
// time-out or a program that cannot start is an error with its text; a cancel
// raises LaunchCancelled.
class ArpCommandSource : public NeighbourSource {
public:
    explicit ArpCommandSource(Launcher& launcher, double timeout_s = ARP_TIMEOUT_S)
        : launcher(launcher), timeout_s(timeout_s) {}
    Result<std::vector<DeviceRow>> read_neighbours(const CancelToken& cancel) override;

private:
    Launcher& launcher;
    double timeout_s;
};

// A fixed list (screenshots, demonstrations).
class FixedNeighbourSource : public NeighbourSource {
public:
    explicit FixedNeighbourSource(std::vector<DeviceRow> rows) : rows(std::move(rows)) {}
    Result<std::vector<DeviceRow>> read_neighbours(const CancelToken&) override { return rows; }

private:
    std::vector<DeviceRow> rows;
};

}  // namespace velmora::tools
