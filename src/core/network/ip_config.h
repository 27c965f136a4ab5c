#pragma once

// The IP configuration sheet: every adapter with IP enabled, its addresses,
// gateways, DNS servers, DHCP state and MAC address. Windows reads it through
// WMI in PowerShell; the sheet itself (copy and export) is plain text.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/cancel.h"
#include "core/app/result.h"
#include "core/sysinfo/report.h"

namespace velmora {
class Launcher;
struct RunResult;
}  // namespace velmora

namespace velmora::network {

struct AdapterRecord {
    std::string description;
    std::string mac = "-";
    bool dhcp = false;
    std::vector<std::string> ipv4, ipv6, gateway, dns;
    friend bool operator==(const AdapterRecord&, const AdapterRecord&) = default;
};

inline constexpr double IP_CONFIG_TIMEOUT_S = 12;
inline constexpr std::size_t SHEET_RULE_WIDTH = 68;

// The script: UTF-8 output, the IP-enabled Win32_NetworkAdapterConfiguration
// instances (stopping on error) as objects with text, boolean and array fields,
// written by ConvertTo-Json -Depth 4 -Compress.
std::string ip_config_script();
// powershell.exe -NoProfile -NonInteractive -ExecutionPolicy Bypass -Command <script>.
std::vector<std::string> ip_config_command();

// A finished run: a non-zero exit fails with the trimmed error output (else the
// output, else "PowerShell error"); the output without byte-order mark and
// blanks is JSON (empty counts as []), a single object a list of one, anything
// else no adapter; output that is not JSON fails with the parser's message. An
// empty description reads as the `ip_adapter` text of `lang`.
Result<std::vector<AdapterRecord>> parse_ip_configuration(const RunResult& run, std::string_view lang);

// The text sheet, lines joined by "\n" without a final one: the title line, the
// date and time, 68 "=", then per adapter a blank line, its title and six fields.
std::string format_ip_configuration_text(const std::vector<AdapterRecord>& adapters, const sysinfo::LocalTime& now,
                                         std::string_view lang);
// A list as a field box shows it ("a  •  b"), or "-" when empty.
std::string ip_box_list(const std::vector<std::string>& values);
// "1 carte réseau détectée", "0 cartes réseau détectées"...
std::string ip_adapter_count_text(std::size_t count, std::string_view lang);
// "Velmora_Configuration_IP_20260804_1405.txt".
std::string ip_config_file_name(const sysinfo::LocalTime& now);
// The file's bytes: UTF-8 without byte-order mark, CR LF line ends when `crlf`.
std::string ip_config_file_bytes(std::string_view sheet, bool crlf);

// What the Linux source gathers from rtnetlink, in plain terms: the links that
// are up and not loopback, their addresses and the gateways of default routes.
struct LinkInfo {
    int index = 0;
    std::string name;
    std::string mac;  // "AA:BB:CC:DD:EE:FF", or empty
};
struct AddressInfo {
    int index = 0;
    bool ipv6 = false;
    std::string text;
    bool permanent = true;  // IFA_F_PERMANENT: set by hand, not leased
};
struct RouteInfo {
    int index = 0;  // the route's output link
    std::string gateway;
};
// One record per link in the given order: the interface name as description,
// IPv4 then IPv6 addresses, the gateways of its default routes, `dns` for all;
// DHCP when one of its IPv4 addresses is not permanent.
std::vector<AdapterRecord> assemble_adapters(const std::vector<LinkInfo>& links,
                                             const std::vector<AddressInfo>& addresses,
                                             const std::vector<RouteInfo>& routes, const std::vector<std::string>& dns);

// A hardware address as WMI prints it: upper-case hex pairs joined by ':'; empty
// for anything but six bytes, or six zero bytes.
std::string mac_text(const unsigned char* bytes, std::size_t size);

// The "nameserver" addresses of a resolv.conf, in order, without repeats.
std::vector<std::string> parse_resolv_conf(std::string_view text);
// systemd-resolved's local stub: its upstream servers are in another file.
inline constexpr const char* STUB_RESOLVER = "127.0.0.53";
// True when `servers` is only the stub (the caller then reads the upstream file).
bool only_stub_resolver(const std::vector<std::string>& servers);

// Where the adapters come from.
class IpConfigSource {
public:
    virtual ~IpConfigSource() = default;
    // The adapters in the system's order, or the failure's text (in `lang`
    // where the program writes it).
    virtual Result<std::vector<AdapterRecord>> collect_ip_configuration(std::string_view lang,
                                                                        const CancelToken& cancel) = 0;
};

// The PowerShell reading (Windows). A time-out is a short message, never the
// command; a cancel raises LaunchCancelled.
class PowerShellIpConfigSource : public IpConfigSource {
public:
    explicit PowerShellIpConfigSource(Launcher& launcher, double timeout_s = IP_CONFIG_TIMEOUT_S)
        : launcher(launcher), timeout_s(timeout_s) {}
    Result<std::vector<AdapterRecord>> collect_ip_configuration(std::string_view lang,
                                                                const CancelToken& cancel) override;

private:
    Launcher& launcher;
    double timeout_s;
};

// A fixed list (screenshots, demonstrations).
class FixedIpConfigSource : public IpConfigSource {
public:
    explicit FixedIpConfigSource(std::vector<AdapterRecord> adapters) : adapters(std::move(adapters)) {}
    Result<std::vector<AdapterRecord>> collect_ip_configuration(std::string_view, const CancelToken&) override {
        return adapters;
    }

private:
    std::vector<AdapterRecord> adapters;
};

}  // namespace velmora::network
