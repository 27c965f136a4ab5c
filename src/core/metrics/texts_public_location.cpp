/*
 * Supplies the French and English labels of the public address line as a static table returned by
 * pointer and count.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
const TextEntry ENTRIES[] = {
    {"public_ip_unavailable", "IP publique : localisation indisponible", "Public IP: location unavailable"},
    {"public_ip", "IP publique", "Public IP"},
    {"public_ip_estimated", "Zone estimée", "Estimated area"},
};
}  // namespace

TextBlock texts_public_location() {
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
