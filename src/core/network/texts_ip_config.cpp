/*
 * Holds the French and English strings of the IP configuration window and sheet as a static table
 * of key, French and English entries, which texts_ip_config hands out as one block.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// format_ip_configuration_text and record_of look up keys such as ip_adapter, the six field labels
// and ip_enabled/ip_disabled through t, so renaming one breaks those lookups.
const TextEntry ENTRIES[] = {
    {"ip_window_title", "Configuration IP", "IP Configuration"},
    {"ip_window_subtitle", "Toutes les cartes réseau et leurs paramètres IP.",
     "All network adapters and their IP settings."},
    {"ip_loading", "Lecture de la configuration réseau...", "Reading network configuration..."},
    {"ip_copy", "Copier les informations", "Copy information"},
    {"ip_export", "Exporter en TXT", "Export as TXT"},
    {"ip_adapter", "Carte réseau", "Network adapter"},
    {"ip_no_adapter", "Aucune carte réseau IP active détectée.", "No active IP network adapter detected."},
    {"ip_ipv4", "Adresse IPv4", "IPv4 address"},
    {"ip_ipv6", "Adresse IPv6", "IPv6 address"},
    {"ip_gateway", "Passerelle", "Gateway"},
    {"ip_dns", "Serveurs DNS", "DNS servers"},
    {"ip_dhcp", "DHCP", "DHCP"},
    {"ip_mac", "Adresse MAC", "MAC address"},
    {"ip_enabled", "Activé", "Enabled"},
    {"ip_disabled", "Désactivé", "Disabled"},
    {"ip_copied", "Configuration IP copiée", "IP configuration copied"},
    {"ip_export_title", "Exporter la configuration IP", "Export IP configuration"},
    {"ip_export_saved", "Configuration IP exportée", "IP configuration exported"},
};
}  // namespace

// The block points into the static array, so it stays valid for the whole run.
TextBlock texts_ip_config() {
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
