/*
 * Supplies the diagnostic page's texts as one table of key, French text and English text, handed
 * out as a block of pointer and count.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// The table has static storage, so the pointer texts_diagnostic returns stays valid for the whole
// run; each key appears once.
const TextEntry ENTRIES[] = {
    {"directx", "DirectX", "DirectX"},
    {"download", "Télécharger", "Download"},
    {"installed", "Installé", "Installed"},
    {"to_install", "À installer", "Install"},
    {"update", "Mettre à jour", "Update"},
    {"up_to_date", "À jour", "Up to date"},
    {"update_available", "Mise à jour disponible", "Update available"},
    {"active", "Actif", "Active"},
    {"unknown", "Inconnu", "Unknown"},
    {"uac_disabled_user_setting", "Désactivé dans Windows — réglage utilisateur", "Disabled in Windows — user setting"},
    {"uac_enabled_no_prompt", "Actif, sans demande pour les administrateurs", "Enabled, no prompt for administrators"},
    {"diagnostic", "Diagnostic Windows", "Windows Diagnostic"},
    {"diagnostic_summary", "Composants essentiels et runtimes de jeu", "Essential components and gaming runtimes"},
    {"system_info_wait", "Lecture des informations système...", "Reading system information..."},
    {"install_all", "Installer le pack complet", "Install full pack"},
    {"refresh_diagnostic", "Actualiser le diagnostic", "Refresh diagnostic"},
    {"uac", "UAC Windows", "Windows UAC"},
    {"uac_disable_action", "Désactiver l’UAC", "Disable UAC"},
    {"uac_enable_action", "Activer l’UAC", "Enable UAC"},
};
}  // namespace

// std::size counts the entries at compile time, so adding a row to ENTRIES needs no other change.
TextBlock texts_diagnostic() { return {ENTRIES, std::size(ENTRIES)}; }

}  // namespace velmora
