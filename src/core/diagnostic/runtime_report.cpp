/*
 * Turns the runtime installer's JSON report into rows and builds the French or English texts of
 * the installation and UAC boxes. parse_runtime_report feeds rows to runtime_installation_box,
 * which judges success through runtime_installation_succeeded and lists each row with
 * runtime_detail_line. The remaining functions return fixed texts chosen through fr_en, and none
 * of them keeps state.
 */
#include "core/diagnostic/runtime_report.h"

#include <nlohmann/json.hpp>

#include "core/app/constants.h"
#include "core/app/texts.h"
#include "core/diagnostic/velmora_windows.h"

namespace velmora {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// One status key with its French and English label; runtime_status_label scans STATUS_LABELS in
// order, so a key listed twice would only ever show its first label.
struct StatusLabel {
    const char* status;
    const char* fr;
    const char* en;
};
constexpr StatusLabel STATUS_LABELS[] = {
    {"installed", "Installé", "Installed"},
    {"restart_required", "Installé — redémarrage requis", "Installed — restart required"},
    {"already_present", "Autre version déjà présente", "Another version already installed"},
    {"error", "Échec", "Failed"},
};

// The three statuses the runtime script writes for a package that ended usable; "error" and an
// absent status both count as failure.
bool succeeded_status(const std::optional<std::string>& status) {
    return status && (*status == "installed" || *status == "restart_required" || *status == "already_present");
}

// Each field is copied only when present with the expected JSON type, so "code": "5" leaves code
// empty. A non-object item still yields a row with every field absent, which keeps the row count
// equal to the report's length.
ReportRow row_from_json(const nlohmann::json& item) {
    ReportRow row;
    if (!item.is_object()) return row;
    if (auto name = item.find("name"); name != item.end() && name->is_string()) row.name = name->get<std::string>();
    if (auto status = item.find("status"); status != item.end() && status->is_string()) {
        row.status = status->get<std::string>();
    }
    if (auto code = item.find("code"); code != item.end() && code->is_number_integer()) {
        row.code = code->get<std::int64_t>();
    }
    if (auto message = item.find("message"); message != item.end() && message->is_string()) {
        row.message = message->get<std::string>();
    }
    return row;
}

}  // namespace

std::vector<ReportRow> parse_runtime_report(std::string_view text) {
    // At most one leading mark is stripped; the runtime script writes its report with a UTF-8
    // encoder that emits one.
    if (text.substr(0, UTF8_BOM.size()) == UTF8_BOM) text.remove_prefix(UTF8_BOM.size());
    // With exceptions off, invalid JSON gives a discarded value that is neither object nor array,
    // so the function returns no rows instead of throwing.
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
    std::vector<ReportRow> rows;
    if (document.is_object()) {
        rows.push_back(row_from_json(document));
    } else if (document.is_array()) {
        for (const nlohmann::json& item : document) rows.push_back(row_from_json(item));
    }
    return rows;
}

std::string runtime_status_label(const std::optional<std::string>& status, std::string_view lang) {
    if (status) {
        for (const StatusLabel& label : STATUS_LABELS) {
            if (*status == label.status) return fr_en(lang, label.fr, label.en);
        }
    }
    // An absent status and any key missing from STATUS_LABELS both give "?".
    return "?";
}

std::string runtime_detail_line(const ReportRow& row, std::string_view lang) {
    std::string line = row.name.value_or("?") + " : " + runtime_status_label(row.status, lang);
    if (!row.message.empty()) line += " — " + row.message;
    return line;
}

// Only 0 and 3010 pass, the exit codes the script uses when no package failed. Example: code 3010
// with rows installed and restart_required succeeds for a plan of 2, but fails for a plan of 3,
// because a package the script never reached wrote no row.
bool runtime_installation_succeeded(int code, const std::vector<ReportRow>& rows, std::size_t plan_size) {
    if (code != 0 && code != 3010) return false;
    if (rows.size() != plan_size) return false;
    for (const ReportRow& row : rows) {
        if (!succeeded_status(row.status)) return false;
    }
    return true;
}

BoxText runtime_installation_box(const JobResult& result, const std::vector<ReportRow>& rows, std::size_t plan_size,
                                 std::string_view log_path, std::string_view lang) {
    BoxText box;
    box.success = runtime_installation_succeeded(result.code, rows, plan_size);
    box.title = RUNTIME_BOX_TITLE;
    std::string details;
    for (const ReportRow& row : rows) {
        if (!details.empty()) details += "\n";
        details += runtime_detail_line(row, lang);
    }
    // Without rows the job's error text stands in, and failing that the bare exit code, so the
    // body is never empty; no rows, an empty error and code -1 give "Code : -1".
    if (details.empty()) details = result.error;
    if (details.empty()) details = "Code : " + std::to_string(result.code);
    // The log path is added only when at least one row was read.
    if (!rows.empty()) details += "\n\nJournal : " + std::string(log_path);
    const char* heading =
        box.success ? fr_en(lang, "Installation terminée", "Installation completed")
                    : fr_en(lang, "Installation incomplète ou annulée", "Installation incomplete or cancelled");
    box.text = std::string(heading) + "\n\n" + details;
    return box;
}

// The names are joined with ", " after a fixed notice; any lang other than "fr" gets the English
// text.
std::string runtime_install_question(const std::vector<PlanItem>& plan, std::string_view lang) {
    std::string names;
    for (const PlanItem& item : plan) {
        if (!names.empty()) names += ", ";
        names += item.name();
    }
    if (lang == "fr") {
        return "Télécharger et installer depuis Microsoft :\n" + names +
               "\n\nConnexion Internet et confirmation administrateur nécessaires. Les versions anciennes sont "
               "prévues pour les applications anciennes. Aucun redémarrage automatique.";
    }
    return "Download and install from Microsoft:\n" + names +
           "\n\nInternet and administrator approval required. Legacy versions are for older applications. No "
           "automatic restart.";
}

std::string maintenance_busy_text(std::string_view lang) {
    return fr_en(lang, "Une opération est déjà en cours.", "An operation is already running.");
}

std::string windows_only_text(std::string_view lang) {
    return fr_en(lang, "Disponible sous Windows uniquement.", "Available on Windows only.");
}

std::string uac_already_saved_text(std::string_view lang) {
    return fr_en(lang,
                 "Ce réglage est déjà enregistré. Si vous venez de le modifier, redémarrez Windows pour l’appliquer.",
                 "This setting is already saved. If you just changed it, restart Windows to apply it.");
}

// The app name opens the question and `enabled` picks the verb; any lang other than "fr" gets
// English.
std::string uac_question(bool enabled, std::string_view lang) {
    const std::string app = APP_NAME;
    if (lang == "fr") {
        return app + " va " + (enabled ? "activer" : "désactiver") +
               " l’UAC. Une confirmation administrateur sera demandée.\n\nLe réglage sera vérifié après exécution. "
               "Un redémarrage de Windows est nécessaire.";
    }
    return app + " will " + (enabled ? "enable" : "disable") +
           " UAC. Administrator approval is required.\n\nThe setting will be verified after execution. Windows must "
           "be restarted.";
}

std::string uac_verified_text(std::string_view lang) {
    return fr_en(lang, "Réglage UAC enregistré et vérifié. Redémarrage de Windows nécessaire.",
                 "UAC setting saved and verified. Windows restart required.");
}

// An absent `value_read` prints "None"; `error` goes on the last line unchanged, even when empty.
std::string uac_failure_text(int code, const std::optional<std::uint64_t>& value_read, std::string_view error,
                             std::string_view lang) {
    std::string text = fr_en(lang, "Modification UAC non confirmée ou annulée. Aucun succès déclaré.",
                             "UAC change not confirmed or cancelled. No success reported.");
    text += "\nCode : " + std::to_string(code);
    text += "\nEnableLUA : " + (value_read ? std::to_string(*value_read) : std::string("None"));
    text += "\n" + std::string(error);
    return text;
}

}  // namespace velmora
