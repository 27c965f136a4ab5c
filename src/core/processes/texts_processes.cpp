/*
 * Supplies the French and English texts of the processes page and its details pane. Each entry is
 * a key followed by the French text, then the English text. texts_processes hands the whole table
 * over as one block.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {
// Placeholder names in braces, such as {app}, {name} and {pid}, appear identically in the French
// and English text of an entry, so one set of arguments serves either language.
const TextEntry ENTRIES[] = {
    {"running_processes", "Processus en cours", "Running processes"},
    {"processes", "Processus", "Processes"},
    {"process_publisher", "Éditeur", "Publisher"},
    {"process_signature", "Signature", "Signature"},
    {"process_runtime", "Temps d'exécution", "Runtime"},
    {"process_threads", "Threads", "Threads"},
    {"process_path", "Chemin", "Path"},
    {"process_details", "Détails du processus", "Process details"},
    {"process_history", "Historique 60 s", "60 s history"},
    {"process_select_hint", "Sélectionne une ligne pour afficher les détails.", "Select a row to show details."},
    {"process_stop", "Arrêter", "Stop"},
    {"process_suspend", "Suspendre", "Suspend"},
    {"process_open_folder", "Ouvrir dossier", "Open folder"},
    {"process_copy_path", "Copier chemin", "Copy path"},
    {"protected_process", "Processus protégé", "Protected process"},
    {"protected_process_stop", "{app} ne termine pas {name}, car il s’agit d’un processus système sensible.",
     "{app} will not stop {name} because it is a sensitive system process."},
    {"protected_process_suspend", "{app} ne suspend pas {name}, car il s’agit d’un processus système sensible.",
     "{app} will not suspend {name} because it is a sensitive system process."},
    {"confirm", "Confirmer", "Confirm"},
    {"terminate_process_confirm", "Terminer le processus ?\n\n{name}\nPID {pid}",
     "Terminate this process?\n\n{name}\nPID {pid}"},
    {"suspend_process_confirm", "Suspendre le processus ?\n\n{name}\nPID {pid}",
     "Suspend this process?\n\n{name}\nPID {pid}"},
    {"action_denied", "Action refusée", "Action denied"},
    {"windows_open_denied", "Windows a refusé l’ouverture du processus.", "Windows denied access to the process."},
    {"windows_suspend_denied", "Windows a refusé la suspension du processus.",
     "Windows denied the process suspension."},
};
}  // namespace

// The array has static storage, so the block stays valid for the whole program. std::size keeps
// the count in step with the entries.
TextBlock texts_processes() {
    return {ENTRIES, std::size(ENTRIES)};
}

}  // namespace velmora
