/*
 * Reads the neighbour table from `arp -a` output or /proc/net/arp text, and tests chosen TCP ports
 * of one neighbour. Both table parsers split lines into blank-separated fields and keep a row only
 * when its first field passes parse_ipv4 and its MAC field looks right. parse_port_list turns the
 * port text into PortRequest values. test_ports checks probe_allowed once for the device and
 * passes each valid port to the PortProbe in order. port_report turns the results into text, and
 * ArpCommandSource maps launch failures to Error values.
 */
#include "core/tools/lan_scan.h"

#include <sstream>

#include "core/app/launcher.h"
#include "core/app/text_util.h"
#include "core/tools/tool_kit.h"

namespace velmora::tools {

namespace {

// Splits on space, tab and the other ASCII blanks, runs counting as one, so a CR at the line end
// is dropped: "a  b\r" gives "a", "b".
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r\v\f", at);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t\r\v\f", start);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is not a hex digit; every caller tests for it.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The six bytes of a MAC written with ':' or '-' between pairs of hex digits.
std::optional<std::array<std::uint8_t, 6>> parse_mac(std::string_view text) {
    // Exactly seventeen characters: six two-digit pairs and five separators. Each separator is
    // checked on its own, so ':' and '-' may be mixed.
    if (text.size() != 17) return std::nullopt;
    std::array<std::uint8_t, 6> bytes{};
    for (std::size_t i = 0; i < 6; ++i) {
        const int high = hex_value(text[i * 3]), low = hex_value(text[i * 3 + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return bytes;
}

// "0x2" and the like; none for anything else.
std::optional<unsigned long> parse_hex_flags(std::string_view text) {
    // At most eight hex digits follow "0x", so the value fits in 32 bits and unsigned long cannot
    // overflow.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    unsigned long value = 0;
    for (char c : text.substr(2)) {
        const int digit = hex_value(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned long>(digit);
    }
    return value;
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
    std::array<std::uint8_t, 4> out{};
    std::size_t part = 0, at = 0;
    while (part < 4) {
        std::size_t end = at;
        while (end < text.size() && is_digit(text[end])) ++end;
        const std::size_t digits = end - at;
        if (digits == 0 || digits > 3 || (digits > 1 && text[at] == '0')) return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < end; ++i) value = value * 10 + (text[i] - '0');
        if (value > 255) return std::nullopt;
        out[part++] = static_cast<std::uint8_t>(value);
        if (part < 4) {
            if (end >= text.size() || text[end] != '.') return std::nullopt;
            at = end + 1;
        } else if (end != text.size()) {
            return std::nullopt;
        }
    }
    return out;
}

std::vector<DeviceRow> parse_arp_output(std::string_view output) {
    std::vector<DeviceRow> rows;
    for_each_line(output, [&](std::string_view line) {
        const std::vector<std::string_view> fields = fields_of(line);
        if (fields.size() < 3) return;
        // A row needs a numeric address first and a hyphenated second field. A third field must
        // exist but is not read.
        if (!parse_ipv4(fields[0]) || fields[1].find('-') == std::string_view::npos) return;
        rows.push_back({std::string(fields[0]), std::string(fields[1]), DEVICE_DETECTED});
    });
    return rows;
}

std::vector<DeviceRow> parse_proc_net_arp(std::string_view text) {
    // IP address  HW type  Flags  HW address  Mask  Device; ATF_COM (0x2) marks a
    // resolved entry (linux/if_arp.h), ATF_PERM (0x4) a permanent one beside it.
    constexpr unsigned long ATF_COM = 0x2;
    std::vector<DeviceRow> rows;
    for_each_line(text, [&](std::string_view line) {
        const std::vector<std::string_view> fields = fields_of(line);
        if (fields.size() < 4 || !parse_ipv4(fields[0])) return;
        const std::optional<unsigned long> flags = parse_hex_flags(fields[2]);
        // Flags "0x2" or "0x6" keep the row. "0x0", or "2" without its prefix, drops it.
        if (!flags || !(*flags & ATF_COM)) return;
        const auto mac = parse_mac(fields[3]);
        if (!mac) return;
        // The MAC is only lower-cased and its colons turned to hyphens: "AA:BB:CC:00:11:22"
        // becomes "aa-bb-cc-00-11-22".
        std::string written = lower_ascii(std::string(fields[3]));
        for (char& c : written)
            if (c == ':') c = '-';
        rows.push_back({std::string(fields[0]), written, DEVICE_DETECTED});
    });
    return rows;
}

std::optional<std::vector<PortRequest>> parse_port_list(std::string_view text) {
    std::vector<PortRequest> out;
    std::size_t at = 0;
    // The <= lets the empty piece after a trailing comma be reached and skipped. An empty text
    // gives an empty list, not none.
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string piece = trimmed(text.substr(at, end - at));
        at = end + 1;
        if (piece.empty()) continue;
        std::string_view digits = piece;
        bool negative = false;
        if (digits.front() == '+' || digits.front() == '-') {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        if (digits.empty()) return std::nullopt;
        for (char c : digits)
            if (!is_digit(c)) return std::nullopt;
        // The number as a whole-number reader prints it back: no leading zeros, no "+", no "-0".
        const std::size_t first = digits.find_first_not_of('0');
        // An all-zero magnitude becomes "0", so "-000" and "+0" both read "0", while "-007" reads
        // "-7".
        const std::string magnitude = first == std::string_view::npos ? "0" : std::string(digits.substr(first));
        // The port stays empty for "0", for negatives and for values such as "70000"; the number
        // text is kept in every case.
        PortRequest request;
        request.number = (negative && magnitude != "0" ? "-" : "") + magnitude;
        // Compared as text: no conversion can overflow, whatever the length.
        if (!negative && magnitude != "0" && magnitude.size() <= 5 && std::stoi(magnitude) <= 65535)
            request.port = static_cast<std::uint16_t>(std::stoi(magnitude));
        out.push_back(std::move(request));
    }
    return out;
}

bool probe_allowed(std::string_view ip, std::string_view mac) {
    const auto address = parse_ipv4(ip);
    if (!address) return false;
    const std::uint8_t first = (*address)[0];
    // 0.0.0.0/8 is "this network"; 224/4 multicast; 240/4 reserved, with 255.255.255.255.
    if (first == 0 || first >= 224) return false;
    // A MAC that does not parse never blocks the probe. Only a readable one with the group bit set
    // does, such as "01-00-5e-00-00-01" or "ff-ff-ff-ff-ff-ff".
    if (!mac.empty()) {
        const auto bytes = parse_mac(mac);
        // The group bit of the first byte: multicast, and the all-ones broadcast.
        if (bytes && ((*bytes)[0] & 0x01)) return false;
    }
    return true;
}

std::vector<PortResult> test_ports(PortProbe& probe, const DeviceRow& device, const std::vector<PortRequest>& ports,
                                   const CancelToken& cancel, std::chrono::milliseconds timeout) {
    std::vector<PortResult> results;
    const bool allowed = probe_allowed(device.ip, device.mac);
    // Requests past the twentieth give no result at all.
    for (std::size_t i = 0; i < ports.size() && i < MAX_TESTED_PORTS; ++i) {
        if (cancel.cancelled()) break;
        const PortRequest& request = ports[i];
        if (!allowed || !request.port) {
            results.push_back({request.number, false});
            continue;
        }
        const ProbeOutcome outcome = probe.probe(device.ip, *request.port, timeout, cancel);
        // A probe ended by a cancel leaves its port out of the results.
        if (outcome == ProbeOutcome::cancelled) break;
        results.push_back({request.number, outcome == ProbeOutcome::open});
    }
    return results;
}

std::string port_report(const std::vector<PortResult>& results) {
    std::string out;
    for (const PortResult& result : results) {
        if (!out.empty()) out += "\n";
        out += "Port " + result.number + " : " + (result.open ? PORT_OPEN : PORT_CLOSED);
    }
    return out;
}

std::string port_report_box(std::string_view address, const std::vector<PortResult>& results) {
    return "Appareil : " + std::string(address) + "\n\n" + port_report(results);
}

std::string detection_status(std::size_t count) {
    return std::to_string(count) + " appareil(s) détecté(s).";
}

Result<std::vector<DeviceRow>> ArpCommandSource::read_neighbours(const CancelToken& cancel) {
    try {
        const RunResult run = _run(launcher, {"arp", "-a"}, timeout_s, cancel);
        return parse_arp_output(run.out);
    } catch (const LaunchCancelled&) {
        // A cancel is passed on to the caller. The specific handlers come before std::exception
        // because catch clauses are tried in order.
        throw;
    } catch (const LaunchTimeout&) {
        std::ostringstream text;
        // The stream prints the double without trailing zeros, so the default timeout reads "12
        // s".
        text << "La commande arp n’a pas répondu en " << timeout_s << " s.";
        return Error{ErrorKind::os_error, text.str()};
    } catch (const std::exception& e) {
        return Error{ErrorKind::os_error, e.what()};
    }
}

}  // namespace velmora::tools
