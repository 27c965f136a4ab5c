#pragma once

// The runtime installer's report and every text its boxes and the UAC switch's
// boxes show. The texts are inline French/English pairs chosen by `lang`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct JobResult;
struct PlanItem;

// One package as the runtime script reported it; fields of the wrong type count
// as absent.
struct ReportRow {
    std::optional<std::string> name;
    std::optional<std::string> status;  // installed, restart_required, already_present, error
    std::optional<std::int64_t> code;   // the installer's exit code; absent when it did not run
    std::string message;

    friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

// The report file's text (UTF-8, a leading byte-order mark allowed): a JSON array
// of rows, or a single row object. Anything else, or invalid JSON, gives no rows.
std::vector<ReportRow> parse_runtime_report(std::string_view text);

// The label of a status ("Installé", "Échec" ...), "?" for any other status.
std::string runtime_status_label(const std::optional<std::string>& status, std::string_view lang);
// "<name> : <status label>", plus " — <message>" when there is one; "?" for a missing name.
std::string runtime_detail_line(const ReportRow& row, std::string_view lang);

// Success: the job ended 0 or 3010, the report has one row per plan item, and
// every row says installed, restart_required or already_present.
bool runtime_installation_succeeded(int code, const std::vector<ReportRow>& rows, std::size_t plan_size);

// A message box: an information box when `success`, else an error box.
struct BoxText {
    bool success = false;
    std::string title;
    std::string text;

    friend bool operator==(const BoxText&, const BoxText&) = default;
};

// The box at the end of an installation. `log_path` is where the report was kept.
BoxText runtime_installation_box(const JobResult& result, const std::vector<ReportRow>& rows, std::size_t plan_size,
                                 std::string_view log_path, std::string_view lang);

// The box title of the runtime installer and of the UAC switch.
inline constexpr const char* RUNTIME_BOX_TITLE = "Visual C++";
inline constexpr const char* UAC_BOX_TITLE = "UAC Windows";

// The question before an installation, naming the plan's packages.
std::string runtime_install_question(const std::vector<PlanItem>& plan, std::string_view lang);
// "Une opération est déjà en cours." (a job runs: nothing else starts).
std::string maintenance_busy_text(std::string_view lang);
// "Disponible sous Windows uniquement." (nothing can run elevated here).
std::string windows_only_text(std::string_view lang);

// The UAC switch's texts: the setting is stored already; the question; success.
std::string uac_already_saved_text(std::string_view lang);
std::string uac_question(bool enabled, std::string_view lang);
std::string uac_verified_text(std::string_view lang);
// The failure box: code, the value read back ("None" when nothing was read) and the job's error text.
std::string uac_failure_text(int code, const std::optional<std::uint64_t>& value_read, std::string_view error,
                             std::string_view lang);

}  // namespace velmora
