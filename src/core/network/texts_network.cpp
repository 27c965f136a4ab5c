/*
 * Holds the French and English strings of the firewall page as a static table of key, French and
 * English entries, which texts_network returns as one block. Several entries carry placeholders in
 * braces, such as {rules}, {programs}, {path}, {count} and {name}, which the code showing them
 * fills in.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// Both languages of an entry use the same placeholders. firewall_summary is the text that
// firewall_summary_text fills with the rule and program counts, and firewall_no_program is the
// folder cell of a rule without a program.
const TextEntry ENTRIES[] = {
    {"firewall_title", "Contrôle du pare-feu", "Firewall control"},
    {"firewall_hint",
     "Blocage Internet par exécutable. Les actions créent des règles entrantes et sortantes dans le pare-feu Windows.",
     "Internet blocking by executable. Actions create inbound and outbound Windows Firewall block rules."},
    {"firewall_rules", "Règles de blocage détectées", "Detected block rules"},
    {"firewall_block_file", "Bloquer un fichier", "Block file"},
    {"firewall_block_folder", "Bloquer un dossier", "Block folder"},
    {"firewall_delete_rule", "Supprimer la règle", "Delete rule"},
    {"firewall_name", "Nom de la règle", "Rule name"},
    {"firewall_direction", "Trafic", "Traffic"},
    {"firewall_enabled", "État", "Status"},
    {"firewall_summary", "{rules} règles de blocage – {programs} programmes isolés",
     "{rules} block rules - {programs} isolated programs"},
    {"firewall_loading", "Lecture des règles du pare-feu...", "Reading firewall rules..."},
    {"firewall_confirm_file", "Bloquer ce programme en entrée et en sortie ?\n\n{path}",
     "Block this program inbound and outbound?\n\n{path}"},
    {"firewall_confirm_folder",
     "Bloquer tous les exécutables trouvés dans ce dossier ?\n\n{path}\n\nExécutables détectés : {count}\nRègles "
     "créées : {rules}",
     "Block every executable found in this folder?\n\n{path}\n\nExecutables found: {count}\nRules created: {rules}"},
    {"firewall_no_exe", "Aucun exécutable .exe trouvé dans ce dossier.", "No .exe executable found in this folder."},
    {"firewall_delete_confirm", "Supprimer cette règle de pare-feu ?\n\n{name}",
     "Delete this firewall rule?\n\n{name}"},
    {"firewall_no_program", "Règle système sans programme", "System rule without program"},
    {"firewall_searching", "Recherche des exécutables du dossier...", "Searching the folder for executables..."},
    {"firewall_windows_file",
     "Les programmes du dossier Windows ne sont pas bloqués : Windows en a besoin pour son propre réseau.",
     "Programs in the Windows folder are not blocked: Windows needs them for its own networking."},
    {"firewall_none_matched", "Aucune règle de ce nom, de ce sens et de ce programme n’existe plus.",
     "No rule of that name, direction and program exists any more."},
};
}  // namespace

// The block points into the static array, so it stays valid for the whole run.
TextBlock texts_network() {
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
