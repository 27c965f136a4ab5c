// The network tools' readers of outside text: `arp -a`, /proc/net/arp, the port
// field, resolv.conf and the IP configuration JSON.
#include "core/app/launcher.h"
#include "core/network/ip_config.h"
#include "core/tools/lan_scan.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte modulo 5 picks one of five readers. An empty input gives choice 0 with an
    // empty text.
    const auto [choice, text] = fuzz::select(data, size, 5);
    switch (choice) {
        case 0:
            for (const tools::DeviceRow& row : tools::parse_arp_output(text)) {
                // Each arp row kept must carry an address that parses as IPv4 and a MAC written
                // with hyphens.
                fuzz::require(tools::parse_ipv4(row.ip).has_value(), "an arp row has a numeric address");
                fuzz::require(row.mac.find('-') != std::string::npos, "an arp row's MAC has a hyphen");
            }
            break;
        case 1:
            // Seventeen characters are six two-character pairs with five separators. With no colon
            // left, the reader must have written the MAC with hyphens.
            for (const tools::DeviceRow& row : tools::parse_proc_net_arp(text))
                fuzz::require(row.mac.size() == 17 && row.mac.find(':') == std::string::npos,
                              "a /proc/net/arp row's MAC is written with hyphens");
            break;
        case 2:
            // A list the reader rejects gives no value and is not checked further.
            if (const auto ports = tools::parse_port_list(text)) {
                for (const tools::PortRequest& p : *ports) {
                    fuzz::require(!p.number.empty(), "a port piece keeps its number");
                    // A piece may hold no numeric port. When it does, its decimal text must equal
                    // what was written, so "080" read as port 80 would break the property.
                    fuzz::require(!p.port || (*p.port >= 1 && std::to_string(*p.port) == p.number),
                                  "a port is the number written, within 1-65535");
                }
            }
            break;
        case 3:
            for (const std::string& server : network::parse_resolv_conf(text))
                fuzz::require(!server.empty() && server.find_first_of(" \t\r\n") == std::string::npos,
                              "a DNS server is one word");
            break;
        default: {
            RunResult run;
            // The IP configuration reader takes a process result, so the input is placed in its
            // standard output and the other fields keep their defaults.
            run.out = std::string(text);
            const auto adapters = network::parse_ip_configuration(run, "fr");
            if (adapters) {
                for (const network::AdapterRecord& a : *adapters) {
                    // The text formatter runs once per adapter over the whole list, with a fixed
                    // time and the other language.
                    fuzz::require(!a.description.empty() && !a.mac.empty(), "description and MAC are never empty");
                    (void)network::format_ip_configuration_text(*adapters, {2026, 1, 2, 3, 4, 5}, "en");
                }
            } else {
                // A failed reading must carry an error whose text is not empty.
                fuzz::require(!adapters.error().text.empty(), "a failed reading says why");
            }
        }
    }
    return 0;
}
