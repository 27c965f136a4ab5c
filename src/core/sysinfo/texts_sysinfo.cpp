/*
 * Supplies the system page's interface texts: each entry holds a key with its French and English
 * wording, and the whole table is handed out as one block for text lookup by key.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// The placeholders {path} and {reason} appear unchanged in both languages, so the same
// substitution fills either wording.
const TextEntry ENTRIES[] = {
    {"system_info_title", "Informations système", "System information"},
    {"system_info_wait", "Lecture des informations système...", "Reading system information..."},
    {"refresh", "Actualiser", "Refresh"},
    {"export_system_info", "Exporter les informations", "Export information"},
    {"system_export_title", "Exporter les informations système", "Export system information"},
    {"system_info_unavailable", "Les informations système ne sont pas encore disponibles.",
     "System information is not available yet."},
    {"system_temperatures_title", "Températures disponibles", "Available temperatures"},
    {"system_temperatures_reading", "Lecture des sondes en cours…", "Reading available sensors…"},
    {"system_temperatures_none",
     "Aucune sonde fiable n’est exposée par Windows ou les pilotes. Aucune température n’est inventée.",
     "Windows and the installed drivers expose no reliable sensor. No temperature is estimated."},
    {"system_temperatures_timeout",
     "Sondes non disponibles ou délai de lecture dépassé. Aucune température n’est inventée.",
     "Sensors unavailable or reading timed out. No temperature is estimated."},
    {"system_storage", "Stockage", "Storage"},
    {"system_export_text_file", "Fichier texte", "Text file"},
    {"system_export_all_files", "Tous les fichiers", "All files"},
    {"system_export_failed", "Le rapport n’a pas pu être enregistré.\n\n{path}\n\n{reason}",
     "The report could not be saved.\n\n{path}\n\n{reason}"},
};
}  // namespace

// The array has static storage, so the pointer and the count returned here stay valid for the
// whole program run.
TextBlock texts_sysinfo() {
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
