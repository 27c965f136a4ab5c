/*
 * Builds the main window's page table: each entry pairs a key, French and English sidebar labels,
 * an icon, a factory that makes the page from the window, and an optional first-load delay in ms.
 * Several factories dereference the window's shared features (process feed, internet switch,
 * public location, system information, update check), so those must already exist when make runs.
 * _canonical_page_key maps alternate keys onto the keys used here.
 */
#include "ui/shell/page_list.h"

#include <map>

#include "ui/pages/advanced_tools.h"
#include "ui/pages/assistance_page.h"
#include "ui/pages/dashboard.h"
#include "ui/pages/diagnostic_page.h"
#include "ui/pages/downloads_page.h"
#include "ui/pages/email_copier.h"
#include "ui/pages/firewall_page.h"
#include "ui/pages/process_monitor.h"
#include "ui/pages/system_page.h"
#include "ui/pages/title_page.h"
#include "ui/pages/uninstaller_panel.h"
#include "ui/shell/halvex_app.h"

namespace velmora::ui {

namespace {
// A page that shows only its title, under the sidebar label.
PageEntry titled(std::string key, const char* fr, const char* en, std::string icon,
                 std::optional<int> first_load_ms = std::nullopt) {
    return {std::move(key),
            fr,
            en,
            std::move(icon),
            [fr, en](HalvexApp& app) { return std::make_unique<TitlePage>(app, fr, en); },
            first_load_ms};
}
}  // namespace

std::vector<PageEntry> default_pages() {
    // Entry order is the sidebar order; entries that give no delay keep first_load_ms empty, so
    // their pages get no first load.
    return {
        {"accueil", "Accueil", "Home", "home",
         [](HalvexApp& app) {
             // Each pointer is dereferenced unchecked, so the shared features must be made before
             // the pages.
             return std::make_unique<Dashboard>(app, *app.process_feed, *app.internet_switch, *app.public_location,
                                                *app.system_information);
         }},
        {"outils", "Copieur d'email", "Email copier", "tools",
         [](HalvexApp& app) { return std::make_unique<EmailCopierPage>(app); }},
        // The diagnostic preloads at 850 ms.
        {"sante", "Diagnostic", "Diagnostic", "health",
         [](HalvexApp& app) { return std::make_unique<DiagnosticPage>(app); }, 850},
        {"systeme", "Système", "System", "system",
         [](HalvexApp& app) { return std::make_unique<SystemPage>(app, *app.system_information); }},
        {"processus", "Processus", "Processes", "process",
         [](HalvexApp& app) { return std::make_unique<ProcessMonitor>(app, *app.process_feed); }},
        {"telechargements", "Téléchargements", "Downloads", "download",
         [](HalvexApp& app) { return std::make_unique<DownloadsPage>(app); }},
        // The firewall rules are read at 3800 ms.
        {"reseau", "Pare-feu", "Firewall", "network",
         [](HalvexApp& app) { return std::make_unique<FirewallPage>(app); }, 3800},
        // The panel's first inventory starts 900 ms after start-up.
        {"desinstallation", "Désinstallation", "Uninstall", "tools",
         [](HalvexApp& app) { return std::make_unique<UninstallerPanel>(app); }, 900},
        {"avances", "Outils avancés", "Advanced tools", "wrench",
         [](HalvexApp& app) { return std::make_unique<AdvancedTools>(app); }},
        {"assistance", "Assistance", "Assistance", "assist",
         [](HalvexApp& app) { return std::make_unique<AssistancePage>(app, *app.update_check); }},
    };
}

std::string _canonical_page_key(const std::string& key) {
    // Built once, on the first call; C++ guarantees that static initialisation happens only once
    // even under concurrent calls.
    static const std::map<std::string, std::string> aliases = {
        {"emails", "accueil"},     {"etat", "sante"},   {"setup", "telechargements"},
        {"moniteur", "processus"}, {"hosts", "reseau"}, {"firewall", "reseau"},
    };
    auto found = aliases.find(key);
    // Lookup is one step, never chained: "hosts" gives "reseau", while "reseau" itself or any
    // unknown key comes back unchanged.
    return found == aliases.end() ? key : found->second;
}

}  // namespace velmora::ui
