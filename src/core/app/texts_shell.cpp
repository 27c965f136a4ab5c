/*
 * Supplies the catalogue rows for the program shell: subtitle, status texts, the Windows-only
 * notice and the unsaved-settings warning. texts_shell hands them to the catalogue as a pointer
 * and a count.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// settings_not_saved ends in a line break, so text appended to it starts on its own line.
const TextEntry ENTRIES[] = {
    {"subtitle", "Boîte à outils Windows, lancement rapide et surveillance locale.",
     "Windows toolkit, quick launcher, and local monitor."},
    {"public_ip_wait", "IP publique : localisation en attente", "Public IP: location pending"},
    {"open", "Ouvrir", "Open"},
    {"ready", "Prêt", "Ready"},
    {"windows_only", "Disponible uniquement sous Windows.", "Available on Windows only."},
    {"settings_not_saved_title", "Paramètres non enregistrés", "Settings not saved"},
    {"settings_not_saved",
     "Le changement est appliqué, mais il n'a pas pu être enregistré et sera perdu à la fermeture :\n",
     "The change is applied, but it could not be saved and will be lost on exit:\n"},
};
}  // namespace

TextBlock texts_shell() {
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
