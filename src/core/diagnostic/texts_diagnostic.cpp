#include "core/app/texts.h"

namespace velmora {

namespace {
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
};
}  // namespace

TextBlock texts_diagnostic() { return {ENTRIES, std::size(ENTRIES)}; }

}  // namespace velmora
