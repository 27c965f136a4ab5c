/*
 * Runs the diagnostic page's elevated actions, installing Visual C++ runtime packages and
 * switching UAC. Each action first passes refused(), asks a yes/no question through the host's
 * dialogs, then hands a script to host.start_maintenance_job. The job's callback runs later with a
 * JobResult: it refreshes the diagnostic, reads back the outcome (the report file, or the UAC
 * registry value) and shows an info or error box. The host, checks and registry are held by
 * reference, and the callbacks capture `this`, so all of them must outlive any job started here.
 */
#include "ui/pages/diagnostic_actions.h"

#include <chrono>
#include <filesystem>

#include "core/app/config.h"
#include "core/app/constants.h"
#include "core/app/elevation.h"
#include "core/app/platform.h"
#include "core/diagnostic/checks.h"
#include "core/diagnostic/runtime_report.h"
#include "core/diagnostic/velmora_windows.h"
#include "ui/base/app_services.h"
#include "ui/pages/page.h"

namespace velmora::ui {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Where the runtime installers are downloaded from (web service settings).
RuntimeHosts runtime_hosts(const AppServices& services) {
    return {services.web_hosts.vc_download_server, services.web_hosts.vc_short_link};
}

// The stored UAC value as a number; nullopt when the value is absent or has no number, so a
// comparison with 0 or 1 then never matches.
std::optional<std::uint64_t> uac_number(Registry& registry) {
    const auto value = get_uac_value(registry);
    return value ? value->as_number() : std::nullopt;
}

// Copies the report out of the elevated folder into the logs; the copy's path,
// or the original's when it cannot be made.
std::filesystem::path keep_report(const std::filesystem::path& report, const std::string& text,
                                  const std::filesystem::path& logs) {
    // Nanoseconds since the epoch name the copy (visual-cpp-<count>.json), so a later job's report
    // does not replace an earlier one in the logs folder.
    const auto stamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
    const std::filesystem::path copy = logs / ("visual-cpp-" + std::to_string(stamp.count()) + ".json");
    try {
        write_file_atomic(copy, text);
        return copy;
    } catch (const std::exception&) {
        return report;
    }
}

}  // namespace

DiagnosticActions::DiagnosticActions(PageHost& host, SystemChecks& checks, Registry& registry,
                                     std::function<void()> refresh)
    : host(host), checks(checks), registry(registry), refresh(std::move(refresh)) {}

std::filesystem::path DiagnosticActions::logs_dir() const {
    return host.app_services().app_data_dir / "logs";
}

void DiagnosticActions::info(const QString& title, const std::string& text) {
    if (Dialogs* dialogs = host.app_services().dialogs) dialogs->info(host.dialog_parent(), title, qs(text));
}

void DiagnosticActions::error(const QString& title, const std::string& text) {
    if (Dialogs* dialogs = host.app_services().dialogs) dialogs->error(host.dialog_parent(), title, qs(text));
}

// The unsupported check comes first, so the busy box appears only where elevation works; `title`
// is used only by the unsupported box.
bool DiagnosticActions::refused(const char* title) {
    const Elevation* elevation = host.app_services().elevation;
    if (!elevation || !elevation->supported()) {
        info(QString::fromUtf8(title), windows_only_text(host.language()));
        return true;
    }
    if (host._maintenance_busy()) {
        info(QString::fromUtf8(APP_NAME), maintenance_busy_text(host.language()));
        return true;
    }
    return false;
}

void DiagnosticActions::run_vc_all_in_one() {
    const AppServices& services = host.app_services();
    // Without an environment service no plan can be made, and nothing is shown.
    if (!services.environment) return;
    try {
        // Leaving the first three arguments empty asks for the machine's whole plan rather than
        // one package.
        install_vc_packages(
            runtime_plan(std::nullopt, std::nullopt, std::nullopt, *services.environment, runtime_hosts(services)));
    } catch (const RuntimePlanError&) {
        // A plan this machine cannot have starts nothing.
    }
}

void DiagnosticActions::run_vc_runtime_installer(const std::string& version, const std::string& arch) {
    const AppServices& services = host.app_services();
    if (!services.environment) return;
    try {
        install_vc_packages(runtime_plan(version, arch, std::nullopt, *services.environment, runtime_hosts(services)));
    } catch (const RuntimePlanError&) {
        // An x64 package on a 32-bit machine: nothing to start, nothing to say.
    }
}

void DiagnosticActions::install_vc_packages(const std::vector<PlanItem>& plan) {
    if (refused(RUNTIME_BOX_TITLE)) return;
    const std::string lang = host.language();
    Dialogs* dialogs = host.app_services().dialogs;
    // A missing dialogs service counts as a refusal: no job starts without a yes.
    if (!dialogs || !dialogs->ask_yes_no(host.dialog_parent(), QString::fromUtf8(RUNTIME_BOX_TITLE),
                                         qs(runtime_install_question(plan, lang)))) {
        return;
    }
    std::error_code ignored;
    // Errors are ignored because keep_report falls back to the report in place when the copy
    // cannot be written.
    std::filesystem::create_directories(logs_dir(), ignored);

    // Non-null here: refused() returned false only with an elevation service that is supported.
    const auto program_files = host.app_services().elevation->program_files_dir();
    if (!program_files) {
        // Code -1 with no rows and no report path goes through the same outcome box as a finished
        // job.
        const JobResult failure{-1, "Program Files folder not found", false};
        error(QString::fromUtf8(RUNTIME_BOX_TITLE), runtime_installation_box(failure, {}, plan.size(), {}, lang).text);
        return;
    }
    // A fresh GUID gives each run its own download folder, and the report path is derived from it.
    const std::filesystem::path folder = runtime_download_dir(*program_files, new_guid_hex());
    const std::filesystem::path report = runtime_report_path(folder);
    const std::string script = runtime_script(plan, path_to_utf8(folder), path_to_utf8(report));
    // Copied because the plan reference may be gone when the job ends.
    const std::size_t plan_size = plan.size();
    host.start_maintenance_job(script, [this, report, plan_size](const JobResult& result) {
        // Clearing the uninstall cache before the refresh makes the next diagnostic rescan the
        // runtimes instead of reusing the scan taken before the install.
        checks.clear_vc_uninstall_cache();
        if (refresh) refresh();
        std::vector<ReportRow> rows;
        std::filesystem::path shown = report;
        // An unreadable report leaves no rows and shows the original path.
        if (Result<std::string> read = read_file(report)) {
            const std::string& text = read.value();
            rows = parse_runtime_report(text);
            shown = keep_report(report, text, logs_dir());
        }
        const BoxText box = runtime_installation_box(result, rows, plan_size, path_to_utf8(shown), host.language());
        if (box.success) {
            info(qs(box.title), box.text);
        } else {
            error(qs(box.title), box.text);
        }
    });
}

void DiagnosticActions::set_uac(bool enabled) {
    if (refused(UAC_BOX_TITLE)) return;
    const std::string lang = host.language();
    const std::uint64_t wanted = enabled ? 1 : 0;
    // A missing stored value never equals `wanted`, so it always goes on to the question.
    if (uac_number(registry) == wanted) {
        info(QString::fromUtf8(UAC_BOX_TITLE), uac_already_saved_text(lang));
        return;
    }
    Dialogs* dialogs = host.app_services().dialogs;
    if (!dialogs ||
        !dialogs->ask_yes_no(host.dialog_parent(), QString::fromUtf8(UAC_BOX_TITLE), qs(uac_question(enabled, lang)))) {
        return;
    }
    host.start_maintenance_job(uac_script(enabled), [this, wanted](const JobResult& result) {
        // Success only when the script and a fresh read of the registry agree.
        const auto read = uac_number(registry);
        if (refresh) refresh();
        if (result.code == 0 && read == wanted) {
            info(QString::fromUtf8(UAC_BOX_TITLE), uac_verified_text(host.language()));
        } else {
            error(QString::fromUtf8(UAC_BOX_TITLE), uac_failure_text(result.code, read, result.error, host.language()));
        }
    });
}

}  // namespace velmora::ui
