#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/app/cancel.h"
#include "core/diagnostic/velmora_windows.h"
#include "ui/base/worker_threads.h"

class QWidget;

namespace velmora::ui {

struct AppServices;

// The elevated job runner of the whole program (offered to pages through
// PageHost::start_maintenance_job): at most one job at a time, run by
// elevated_result on a worker; a 250 ms timer on the UI thread picks the result
// out of a one-slot box, clears the busy flag and calls the job's finish step.
class MaintenanceJobs : public QObject {
    Q_OBJECT
public:
    // `dialog_parent` and `language` are asked when a box is shown.
    MaintenanceJobs(const AppServices& services, std::function<QWidget*()> dialog_parent,
                    std::function<std::string()> language);
    // Ends the wait of a running job within a second; its finish step never runs.
    ~MaintenanceJobs() override;
    MaintenanceJobs(const MaintenanceJobs&) = delete;
    MaintenanceJobs& operator=(const MaintenanceJobs&) = delete;

    // UI thread. While a job runs: the "already running" box, false. Otherwise
    // starts `script` and returns true.
    bool start_maintenance_job(std::string script, std::function<void(const JobResult&)> finish);
    bool _maintenance_busy() const { return busy; }
    // The window is closing: a running job's wait ends, nothing more is shown.
    void close();

    // Whether the program itself runs with administrator rights (false without a platform).
    bool is_running_as_admin() const;
    // The blocking runner for workers of other features, with their own token.
    bool run_elevated_powershell_wait(const std::string& script, const CancelToken& cancel) const;

    // How often the result box is looked into (ms).
    int poll_interval_ms = 250;

private:
    // The worker's result, taken by the poll.
    struct Slot;
    void poll();
    // The runners, or none when the services lack the elevation or the launcher.
    std::optional<ElevatedRunners> runners() const;

    const AppServices& services;
    std::function<QWidget*()> dialog_parent;
    std::function<std::string()> language;
    QTimer poll_timer;
    bool busy = false;
    std::shared_ptr<Slot> slot;
    std::function<void(const JobResult&)> pending_finish;
    CancelToken closing = CancelToken::make();
    // Last member: its end joins the worker, which the token has set free.
    WorkerThreads workers;
};

}  // namespace velmora::ui
