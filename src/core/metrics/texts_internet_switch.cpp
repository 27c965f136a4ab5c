/*
 * Supplies the French and English texts of the internet switch and the scheduled-shutdown dialogs
 * as one static table, handed out by pointer and count.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// Each entry is key, French text, English text. Braced names such as {app}, {label}, {code} and
// {message} are stored literally inside both texts.
const TextEntry ENTRIES[] = {
    {"network_control", "Contrôle Internet", "Internet control"},
    {"internet_action_error", "L’action réseau a échoué. Le bouton a été remis dans son état précédent.",
     "The network action failed. The switch was restored to its previous state."},
    {"enable_internet_title", "Réactiver Internet", "Reconnect Internet"},
    {"no_saved_adapter",
     "{app} n’a pas encore de carte réseau mémorisée. Coupez Internet une première fois avec {app} afin "
     "d’identifier la carte à réactiver.",
     "{app} does not have a saved network adapter yet. Disconnect Internet once with {app} so it can identify the "
     "adapter to reconnect."},
    {"internet_switch_unsupported", "Disponible sous Windows ou avec NetworkManager uniquement.",
     "Available on Windows or with NetworkManager only."},
    {"shutdown_title", "Extinction PC", "Extinction PC"},
    {"shutdown_confirm", "Programmer l'extinction forcée du PC dans {label} ?", "Schedule forced shutdown in {label}?"},
    {"shutdown_cancel_confirm", "Annuler l'extinction programmée ?", "Cancel scheduled shutdown?"},
    {"shutdown_failed", "L’outil d’extinction a répondu par le code {code}.\n{message}",
     "The shutdown tool answered with code {code}.\n{message}"},
    {"shutdown_unavailable", "Aucun outil d’extinction n’est disponible sur ce système.",
     "No shutdown tool is available on this system."},
};
}  // namespace

TextBlock texts_internet_switch() {
    // The block points into the static array, so it stays valid for the whole run of the program.
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
