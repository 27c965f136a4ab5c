/*
 * Runs one elevated PowerShell job at a time for the UI thread. start_maintenance_job marks the
 * runner busy, keeps the finish step and hands the script to a worker, which writes its JobResult
 * into a mutex-guarded Slot. The poll timer, started with each job, takes that result out, stops
 * itself, clears busy and then calls the finish step. close cancels the token that every worker
 * wait watches and drops the finish step, so a job ending during shutdown shows nothing.
 */
#include "ui/features/maintenance_jobs.h"

#include <mutex>

#include "core/app/constants.h"
#include "core/diagnostic/runtime_report.h"
#include "ui/base/app_services.h"

namespace velmora::ui {

// The worker writes it once and the poll on the UI thread empties it; the mutex covers both sides.
struct MaintenanceJobs::Slot {
    std::mutex lock;
    std::optional<JobResult> result;
};

MaintenanceJobs::MaintenanceJobs(const AppServices& services, std::function<QWidget*()> dialog_parent,
                                 std::function<std::string()> language)
    : services(services), dialog_parent(std::move(dialog_parent)), language(std::move(language)) {
    poll_timer.setInterval(poll_interval_ms);
    connect(&poll_timer, &QTimer::timeout, this, [this] { poll(); });
}

MaintenanceJobs::~MaintenanceJobs() {
    close();
}

void MaintenanceJobs::close() {
    // Cancelling lets a worker still waiting on PowerShell return, so the join at destruction does
    // not hang.
    closing.cancel();
    poll_timer.stop();
    // With the finish step gone, a result polled later finds nothing to call.
    pending_finish = nullptr;
}

bool MaintenanceJobs::is_running_as_admin() const {
    return services.platform && services.platform->is_admin();
}

std::optional<ElevatedRunners> MaintenanceJobs::runners() const {
    if (!services.elevation || !services.launcher) return std::nullopt;
    return ElevatedRunners{*services.elevation, *services.launcher};
}

bool MaintenanceJobs::run_elevated_powershell_wait(const std::string& script, const CancelToken& cancel) const {
    const auto run = runners();
    if (!run) return false;
    return velmora::run_elevated_powershell_wait(script, is_running_as_admin(), *run, cancel);
}

bool MaintenanceJobs::start_maintenance_job(std::string script, std::function<void(const JobResult&)> finish) {
    if (busy) {
        if (services.dialogs) {
            services.dialogs->info(dialog_parent ? dialog_parent() : nullptr, QString::fromUtf8(APP_NAME),
                                   QString::fromStdString(maintenance_busy_text(language ? language() : "fr")));
        }
        return false;
    }
    if (closing.cancelled()) return false;
    busy = true;
    pending_finish = std::move(finish);
    // Asked once, here: the answer decides how the worker starts PowerShell.
    const bool admin = is_running_as_admin();
    // The worker keeps its own reference to the box, so its write stays valid after the poll has
    // reset slot.
    auto box = std::make_shared<Slot>();
    slot = box;
    const auto run = runners();
    const bool started = workers.start([box, run, admin, script = std::move(script), token = closing] {
        JobResult result;
        // Missing elevation or launcher services, and exceptions from elevated_result, still yield
        // a failed result with code -1, so the poll always gets a result and clears busy.
        if (!run) {
            result = {-1, "running as administrator is not available", false};
        } else {
            try {
                result = elevated_result(script, admin, *run, token);
            } catch (const std::exception& e) {
                result = {-1, e.what(), false};
            }
        }
        std::lock_guard guard(box->lock);
        box->result = std::move(result);
    });
    // When no thread could start, the failure goes into the box directly, and the poll reports it
    // through the finish step like any other result.
    if (!started) {
        std::lock_guard guard(box->lock);
        box->result = JobResult{-1, "the job could not be started", false};
    }
    // The interval is read again because poll_interval_ms is public and may have changed since
    // construction.
    poll_timer.setInterval(poll_interval_ms);
    poll_timer.start();
    return true;
}

void MaintenanceJobs::poll() {
    std::optional<JobResult> result;
    if (slot) {
        std::lock_guard guard(slot->lock);
        // Moving the result out and resetting the box means each result is delivered once.
        result = std::move(slot->result);
        slot->result.reset();
    }
    if (!result) return;
    poll_timer.stop();
    slot.reset();
    // A cancelled wait says nothing about the job: only a closing window cancels,
    // and it wants nothing shown.
    if (result->cancelled) {
        busy = false;
        pending_finish = nullptr;
        return;
    }
    auto finish = std::move(pending_finish);
    pending_finish = nullptr;
    // Cleared first, so that the finish step may start the next job.
    busy = false;
    if (finish) finish(*result);
}

}  // namespace velmora::ui
