/*
 * Provides the text table of the Windows toolbox window, each entry an identifier with a French
 * and an English text; texts_tools returns the array and its entry count as a TextBlock. The
 * {name} placeholder in "tool_launch_error" stays in both texts as written.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// Identifiers must match in every language column; an entry's English text is its translation of
// the French one.
const TextEntry ENTRIES[] = {
    {"advanced_title", "Boîte à outils Windows", "Windows toolbox"},
    {"advanced_subtitle", "Raccourcis système essentiels.", "Essential system shortcuts."},
    {"device_manager", "Gestionnaire de périphériques", "Device Manager"},
    {"registry_editor", "Registre", "Registry Editor"},
    {"disk_management", "Gestion des disques", "Disk Management"},
    {"ip_config", "Configuration IP", "IP Configuration"},
    {"tool_launch_error", "Impossible de lancer {name}.", "Unable to launch {name}."},
    {"tool_unavailable", "Cet outil n’est pas disponible dans cette version.",
     "This tool is not available in this version."},
    {"classic_menu_title", "Menu clic droit classique Windows 11", "Classic Windows 11 context menu"},
    {"classic_menu_enabled", "Menu classique activé", "Classic menu enabled"},
    {"classic_menu_modern", "Menu Windows 11 moderne", "Modern Windows 11 menu"},
    {"classic_menu_enabled_desc", "Clic droit complet sans « Afficher plus d’options »",
     "Full context menu without “Show more options”"},
    {"classic_menu_modern_desc", "Active le menu contextuel complet de Windows 11",
     "Enables the full Windows 11 context menu"},
    {"enable", "Activer", "Enable"},
    {"disable", "Désactiver", "Disable"},
    {"restart_explorer", "Redémarrer Explorer", "Restart Explorer"},
    {"classic_enabled_message", "Menu clic droit classique activé.", "Classic context menu enabled."},
    {"classic_disabled_message", "Menu Windows 11 moderne réactivé.", "Modern Windows 11 menu restored."},
    {"restart_explorer_prompt", "Redémarrer Explorer maintenant pour appliquer ?",
     "Restart Explorer now to apply the change?"},
    {"classic_menu_error", "Impossible de modifier le menu contextuel.", "Unable to modify the context menu."},
    {"restart_explorer_error", "Impossible de redémarrer Explorer.", "Unable to restart Explorer."},
};
}  // namespace

// Points at the static array, valid for the program's whole life; the count follows the array's
// size automatically.
TextBlock texts_tools() {
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
