#include "core/app/texts.h"

namespace velmora {

namespace {
const TextEntry ENTRIES[] = {
    {"subtitle", "Boîte à outils Windows, lancement rapide et surveillance locale.",
     "Windows toolkit, quick launcher, and local monitor."},
    {"public_ip_wait", "IP publique : localisation en attente", "Public IP: location pending"},
    {"open", "Ouvrir", "Open"},
    {"ready", "Prêt", "Ready"},
    {"windows_only", "Disponible uniquement sous Windows.", "Available on Windows only."},
};
}  // namespace

TextBlock texts_shell() { return {ENTRIES, std::size(ENTRIES)}; }

}  // namespace velmora
