#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/metrics/system_metrics.h"
#include "core/processes/process_metrics.h"
#include "core/processes/process_view.h"
#include "ui/base/worker_threads.h"

namespace velmora::ui {

struct AppServices;

// What one load brings back from its worker.
struct ProcessLoad {
    std::vector<processes::ListedProcess> rows;
    // cpu, ram, gpu, disk and network at the time of the sample.
    metrics::MetricMap snapshot;
};

// The running processes, sampled on a worker: one loader for every page that
// shows them. Pages subscribe to rows_loaded() and read rows(); the refresh timer
// loads only while one of the viewers is on screen.
class ProcessFeed : public QObject {
    Q_OBJECT
public:
    explicit ProcessFeed(const AppServices& services);
    // Waits for the workers still running; their results are dropped.
    ~ProcessFeed() override;

    // A page that shows process rows: `showing` tells whether it is on screen.
    void add_viewer(std::function<bool()> showing);

    // Starts a load on a worker unless one runs (or there is no process table).
    void load_processes();
    // Starts the refresh timer (again).
    void schedule_process_refresh();
    // One tick of the refresh timer.
    void refresh_processes_auto();
    // The worker's part of a load: GPU reader start, sample, listing, snapshot.
    // Throws on failure, an unreadable listing included.
    ProcessLoad collect_processes();
    // The UI thread's part of a successful load.
    void apply_process_load(ProcessLoad load);

    const std::vector<processes::ListedProcess>& rows() const { return process_rows; }
    bool loading() const { return process_loading; }
    // The shared map's entry (the metrics service's when there is one), 0 when missing.
    double metric_value(const std::string& key) const;

    std::vector<processes::ListedProcess> process_rows;
    bool process_loading = false;
    // The shared map as last written here, for a window without a metrics service.
    metrics::MetricMap process_metric_values = metrics::initial_metric_values();

signals:
    // A load was applied; `snapshot` holds the load figures of its sample.
    void rows_loaded(const metrics::MetricMap& snapshot);

private:
    const AppServices& services;
    std::unique_ptr<processes::ProcessSampler> process_sampler;
    std::vector<std::function<bool()>> viewers;
    QTimer refresh_timer;

    // The GPU reader's state, shared with the load worker.
    std::mutex gpu_lock;
    std::optional<processes::GpuMap> last_gpu_map;                   // guarded by gpu_lock
    std::optional<std::chrono::steady_clock::time_point> gpu_ended;  // guarded by gpu_lock
    bool gpu_running = false;                                        // guarded by gpu_lock

    // Posts from the workers are dropped once this is gone.
    std::unique_ptr<QObject> guard;
    // Last member: its end joins the threads before the state they use goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
