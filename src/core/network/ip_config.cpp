/*
 * Turns network adapter settings into AdapterRecord lists and a plain-text sheet. On Windows,
 * PowerShellIpConfigSource runs the ip_config_command script through the launcher, and
 * parse_ip_configuration turns its JSON output into records with the anonymous helpers. Records
 * can also be built from link, address and route lists with assemble_adapters, helped by mac_text
 * and parse_resolv_conf. format_ip_configuration_text renders the records, and ip_config_file_name
 * and ip_config_file_bytes give the exported file's name and contents.
 */
#include "core/network/ip_config.h"

#include <nlohmann/json.hpp>

#include <sstream>

#include "core/app/constants.h"
#include "core/app/launcher.h"
#include "core/app/text_util.h"
#include "core/app/texts.h"
#include "core/tools/tool_kit.h"

namespace velmora::network {

namespace {

// Drops a leading UTF-8 byte-order mark so that a mark before the JSON does not make it fail to
// parse, and does not stop trimming from reaching the text.
std::string without_bom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return std::string(text);
}

// An array field: null gives nothing, an array each element as text (null
// elements dropped), a single value a list of one.
std::vector<std::string> texts_of(const nlohmann::json& object, const char* key) {
    std::vector<std::string> out;
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return out;
    auto add = [&out](const nlohmann::json& value) {
        if (value.is_null()) return;
        if (value.is_string()) {
            out.push_back(value.get<std::string>());
        } else if (value.is_boolean()) {
            out.push_back(value.get<bool>() ? "True" : "False");
        } else {
            // Numbers and other values keep their JSON text, e.g. 3 gives "3" and 1.5 gives "1.5".
            out.push_back(value.dump());
        }
    };
    // A scalar, e.g. a lone string, becomes a one-element list, so callers need not care whether
    // ConvertTo-Json wrote an array.
    if (found->is_array()) {
        for (const nlohmann::json& value : *found) add(value);
    } else {
        add(*found);
    }
    return out;
}

// A missing key or null gives empty text, which record_of replaces with a default. A non-string
// value gives its JSON text, e.g. true gives "true".
std::string text_of(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return {};
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// A boolean as PowerShell wrote it: true, a non-zero number, or the text "true".
bool flag_of(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // A missing key, null, an array or an object all read as false.
    if (found == object.end()) return false;
    if (found->is_boolean()) return found->get<bool>();
    // 0 and 0.0 are false, and any other number, such as 2, is true.
    if (found->is_number()) return found->get<double>() != 0;
    // The text is trimmed and lower-cased first, so " True " counts, while the text "1" does not.
    if (found->is_string()) return lower_ascii(trimmed(found->get<std::string>())) == "true";
    return false;
}

// The description falls back to the ip_adapter text of `lang` and the MAC to "-". Each address
// goes to IPv4 when it has a dot and to IPv6 when it has a colon, so an address with neither goes
// in no list.
AdapterRecord record_of(const nlohmann::json& item, std::string_view lang) {
    AdapterRecord record;
    record.description = text_of(item, "Description");
    if (record.description.empty()) record.description = t(lang, "ip_adapter");
    record.mac = text_of(item, "MACAddress");
    if (record.mac.empty()) record.mac = "-";
    record.dhcp = flag_of(item, "DHCPEnabled");
    for (const std::string& address : texts_of(item, "IPAddress")) {
        // An IPv4-mapped IPv6 address holds both and goes in both lists.
        if (address.find('.') != std::string::npos) record.ipv4.push_back(address);
        if (address.find(':') != std::string::npos) record.ipv6.push_back(address);
    }
    record.gateway = texts_of(item, "DefaultIPGateway");
    record.dns = texts_of(item, "DNSServerSearchOrder");
    return record;
}

// An empty list gives "-" so that every sheet field and box shows something, e.g. {"a","b"} with
// ", " gives "a, b".
std::string joined(const std::vector<std::string>& values, std::string_view separator) {
    if (values.empty()) return "-";
    std::string out;
    for (const std::string& value : values) {
        if (!out.empty()) out += separator;
        out += value;
    }
    return out;
}

// Zero-pads to two digits for the file name, e.g. 5 gives "05" and 14 stays "14".
std::string two(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

// UTF-8 console output keeps non-ASCII descriptions intact. 'Stop' makes a failed query end with a
// non-zero exit, which parse_ip_configuration reports as an error. -Compress writes the JSON on
// one line.
std::string ip_config_script() {
    // Every array goes through a pipeline filter, so that a missing value is an
    // empty array rather than @($null), an array holding one null.
    return "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8;"
           "$ErrorActionPreference='Stop';"
           "Get-CimInstance Win32_NetworkAdapterConfiguration -Filter \"IPEnabled=True\" -ErrorAction Stop | "
           "ForEach-Object { [PSCustomObject]@{"
           "Description=[string]$_.Description;"
           "MACAddress=[string]$_.MACAddress;"
           "DHCPEnabled=[bool]$_.DHCPEnabled;"
           "IPAddress=@($_.IPAddress | Where-Object { $_ });"
           "DefaultIPGateway=@($_.DefaultIPGateway | Where-Object { $_ });"
           "DNSServerSearchOrder=@($_.DNSServerSearchOrder | Where-Object { $_ })"
           "} } | ConvertTo-Json -Depth 4 -Compress";
}

// The whole script is passed as one -Command argument; -NoProfile keeps profile scripts from
// adding output in front of the JSON.
std::vector<std::string> ip_config_command() {
    return {"powershell.exe", "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
            "Bypass",         "-Command",   ip_config_script()};
}

Result<std::vector<AdapterRecord>> parse_ip_configuration(const RunResult& run, std::string_view lang) {
    // A failed run reports standard error, then standard output, then a fixed text, so the message
    // is never blank.
    if (run.exit_code != 0) {
        std::string text = trimmed(without_bom(run.err));
        if (text.empty()) text = trimmed(without_bom(run.out));
        if (text.empty()) text = "PowerShell error";
        return Error{ErrorKind::os_error, text};
    }
    const std::string text = trimmed(without_bom(run.out));
    std::vector<AdapterRecord> adapters;
    // Empty output gives an empty list, not an error.
    if (text.empty()) return adapters;
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        return Error{ErrorKind::bad_data, e.what()};
    }
    // ConvertTo-Json writes a single adapter as an object rather than as a one-element array;
    // wrapping it lets one loop handle both cases.
    if (parsed.is_object()) parsed = nlohmann::json::array({parsed});
    // Any other JSON value, such as a number or a string, yields no adapters rather than an error.
    if (!parsed.is_array()) return adapters;
    for (const nlohmann::json& item : parsed) {
        // Elements that are not objects are skipped silently.
        if (item.is_object()) adapters.push_back(record_of(item, lang));
    }
    return adapters;
}

// Adapters are numbered from 1, so the second one's title reads "<ip_adapter text> 2 :
// <description>", followed by its six field lines.
std::string format_ip_configuration_text(const std::vector<AdapterRecord>& adapters, const sysinfo::LocalTime& now,
                                         std::string_view lang) {
    std::string out = std::string(APP_NAME) + " - " + t(lang, "ip_window_title") + "\n" +
                      sysinfo::report_date_text(now) + "\n" + std::string(SHEET_RULE_WIDTH, '=');
    std::size_t index = 0;
    for (const AdapterRecord& adapter : adapters) {
        ++index;
        out += "\n\n" + t(lang, "ip_adapter") + " " + std::to_string(index) + " : " + adapter.description;
        auto field = [&](const char* key, const std::string& value) { out += "\n" + t(lang, key) + " : " + value; };
        field("ip_ipv4", joined(adapter.ipv4, ", "));
        field("ip_ipv6", joined(adapter.ipv6, ", "));
        field("ip_gateway", joined(adapter.gateway, ", "));
        field("ip_dns", joined(adapter.dns, ", "));
        field("ip_dhcp", t(lang, adapter.dhcp ? "ip_enabled" : "ip_disabled"));
        // Records from other sources may carry an empty MAC; it still shows as "-".
        field("ip_mac", adapter.mac.empty() ? "-" : adapter.mac);
    }
    return out;
}

// Separates entries with a bullet (U+2022) with two spaces on each side; an empty list gives "-".
std::string ip_box_list(const std::vector<std::string>& values) {
    return joined(values, "  \u2022  ");
}

// Only a count of exactly 1 takes the singular form; 0 and 2 or more take the plural.
std::string ip_adapter_count_text(std::size_t count, std::string_view lang) {
    const std::string n = std::to_string(count);
    if (count == 1) return n + fr_en(lang, " carte réseau détectée", " network adapter detected");
    return n + fr_en(lang, " cartes réseau détectées", " network adapters detected");
}

// The year is written as is, and month, day, hour and minute are zero-padded, so month 8 and
// minute 5 become "08" and "05" and the name has a fixed width.
std::string ip_config_file_name(const sysinfo::LocalTime& now) {
    return "Velmora_Configuration_IP_" + std::to_string(now.year) + two(now.month) + two(now.day) + "_" +
           two(now.hour) + two(now.minute) + ".txt";
}

// Inserts a CR before each LF, so the sheet must use bare LF line ends, as
// format_ip_configuration_text writes them; an existing CR LF would become CR CR LF. The reserve
// is only a capacity hint of one extra byte per 16.
std::string ip_config_file_bytes(std::string_view sheet, bool crlf) {
    if (!crlf) return std::string(sheet);
    std::string out;
    out.reserve(sheet.size() + sheet.size() / 16);
    for (char c : sheet) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Each link scans every address and route for its index, so the work grows as links × (addresses +
// routes), and entries keep their input order. Every record gets the same DNS list.
std::vector<AdapterRecord> assemble_adapters(const std::vector<LinkInfo>& links,
                                             const std::vector<AddressInfo>& addresses,
                                             const std::vector<RouteInfo>& routes,
                                             const std::vector<std::string>& dns) {
    std::vector<AdapterRecord> out;
    for (const LinkInfo& link : links) {
        AdapterRecord record;
        record.description = link.name;
        record.mac = link.mac.empty() ? "-" : link.mac;
        for (const AddressInfo& address : addresses) {
            if (address.index != link.index) continue;
            if (address.ipv6) {
                record.ipv6.push_back(address.text);
            } else {
                record.ipv4.push_back(address.text);
                // Any non-permanent IPv4 address marks the link as DHCP; IPv6 addresses never
                // change it.
                if (!address.permanent) record.dhcp = true;
            }
        }
        for (const RouteInfo& route : routes) {
            // Routes whose gateway is empty are not listed.
            if (route.index == link.index && !route.gateway.empty()) record.gateway.push_back(route.gateway);
        }
        record.dns = dns;
        out.push_back(std::move(record));
    }
    return out;
}

// Null bytes, any length other than 6 and six zero bytes all give empty text. Otherwise each byte
// becomes two upper-case hex digits, e.g. 0x0A then 0x1B gives "0A:1B:...".
std::string mac_text(const unsigned char* bytes, std::size_t size) {
    if (size != 6 || !bytes) return {};
    bool any = false;
    for (std::size_t i = 0; i < size; ++i) any = any || bytes[i] != 0;
    if (!any) return {};
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (i) out += ':';
        out += HEX[bytes[i] >> 4];
        out += HEX[bytes[i] & 0x0F];
    }
    return out;
}

std::vector<std::string> parse_resolv_conf(std::string_view text) {
    std::vector<std::string> servers;
    for_each_line(text, [&](std::string_view line) {
        const std::string clean = trimmed(line);
        constexpr std::string_view KEY = "nameserver";
        // The word must be followed by a space or tab, so "nameservers x" and a bare "nameserver"
        // are ignored.
        if (clean.rfind(KEY, 0) != 0 || clean.size() <= KEY.size()) return;
        if (clean[KEY.size()] != ' ' && clean[KEY.size()] != '\t') return;
        std::string value = trimmed(std::string_view(clean).substr(KEY.size()));
        // A comment or a second word after the address is not part of it.
        const std::size_t end = value.find_first_of(" \t\r\n#;");
        if (end != std::string::npos) value.erase(end);
        if (value.empty()) return;
        // A repeated address is dropped by a linear search, which keeps the order of first
        // appearance.
        for (const std::string& known : servers)
            if (known == value) return;
        servers.push_back(value);
    });
    return servers;
}

// An empty list gives false, and any server other than the stub also gives false, so the stub
// together with one other server gives false.
bool only_stub_resolver(const std::vector<std::string>& servers) {
    if (servers.empty()) return false;
    for (const std::string& server : servers)
        if (server != STUB_RESOLVER) return false;
    return true;
}

// A cancel is rethrown so that the caller stops. A time-out becomes a short os_error with the
// seconds allowed, and any other exception becomes an os_error with its what() text.
Result<std::vector<AdapterRecord>> PowerShellIpConfigSource::collect_ip_configuration(std::string_view lang,
                                                                                      const CancelToken& cancel) {
    try {
        return parse_ip_configuration(tools::_run(launcher, ip_config_command(), timeout_s, cancel), lang);
    } catch (const LaunchCancelled&) {
        throw;
    } catch (const LaunchTimeout&) {
        std::ostringstream text;
        text << fr_en(lang, "PowerShell n’a pas répondu en ", "PowerShell did not answer within ") << timeout_s
             << " s.";
        return Error{ErrorKind::os_error, text.str()};
    } catch (const std::exception& e) {
        return Error{ErrorKind::os_error, e.what()};
    }
}

}  // namespace velmora::network
