/*
 * Samples the running processes for every page that shows them. load_processes hands
 * collect_processes to a worker, which may start a separate GPU reader, samples the table with the
 * last GPU map, and builds the rows and a load snapshot. apply_process_load then installs them on
 * the UI thread, writes the shared metric map and emits rows_loaded. The single-shot refresh timer
 * re-arms itself on every tick and loads only while a registered viewer reports that it is on
 * screen. process_loading keeps one load at a time and is cleared on success, on failure and when
 * the worker never started.
 */
#include "ui/features/process_feed.h"

#include <algorithm>
#include <stdexcept>

#include "core/app/constants.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"

namespace velmora::ui {

namespace {
// How long a GPU map stays fresh: the reader starts PowerShell, so it runs at
// most this often, and only while loads happen.
constexpr auto GPU_READ_INTERVAL = std::chrono::seconds(10);
}  // namespace

ProcessFeed::ProcessFeed(const AppServices& services_in) : services(services_in), guard(std::make_unique<QObject>()) {
    if (services.process_table) process_sampler = std::make_unique<processes::ProcessSampler>(*services.process_table);
    refresh_timer.setSingleShot(true);
    QObject::connect(&refresh_timer, &QTimer::timeout, guard.get(), [this] { refresh_processes_auto(); });
}

ProcessFeed::~ProcessFeed() {
    // A load still running finishes here; what it posts is dropped with the guard.
    workers.join_all();
    guard.reset();
}

void ProcessFeed::add_viewer(std::function<bool()> showing) {
    viewers.push_back(std::move(showing));
}

void ProcessFeed::load_processes() {
    if (process_loading || !process_sampler) return;
    process_loading = true;
    const QPointer<QObject> receiver(guard.get());
    const bool started = workers.start([this, receiver] {
        try {
            auto load = std::make_shared<ProcessLoad>(collect_processes());
            safe_after(0, receiver, [this, load] { apply_process_load(std::move(*load)); });
        } catch (...) {
            safe_after(0, receiver, [this] { process_loading = false; });
        }
    });
    if (!started) process_loading = false;
}

ProcessLoad ProcessFeed::collect_processes() {
    Launcher* launcher = services.launcher;
    bool start_gpu = false;
    {
        std::lock_guard<std::mutex> lock(gpu_lock);
        const auto now = std::chrono::steady_clock::now();
        // For example, if a reader ended at t = 0 s, a load at t = 4 s does not restart it and
        // reuses the old map, while a load at t = 11 s starts a new one. A reader that is still
        // running is not started a second time.
        if (!gpu_running && (!gpu_ended || now - *gpu_ended > GPU_READ_INTERVAL)) {
            gpu_running = true;
            start_gpu = true;
        }
    }
    if (start_gpu) {
        const bool started = workers.start([this, launcher] {
            std::optional<processes::GpuMap> map;
            try {
                if (launcher) map = processes::gpu_by_pid(*launcher);
            } catch (...) {
                map.reset();
            }
            std::lock_guard<std::mutex> lock(gpu_lock);
            last_gpu_map = std::move(map);
            gpu_ended = std::chrono::steady_clock::now();
            gpu_running = false;
        });
        if (!started) {
            std::lock_guard<std::mutex> lock(gpu_lock);
            gpu_running = false;
        }
    }
    // The copy is taken right after the reader starts on its own worker, so this load may still
    // sample with the previous map, or with none on the very first load.
    std::optional<processes::GpuMap> gpu;
    {
        std::lock_guard<std::mutex> lock(gpu_lock);
        gpu = last_gpu_map;
    }
    if (!process_sampler) throw std::runtime_error("no process table");
    // An unreadable listing ends the load without rows: what the table showed stays.
    auto sampled = process_sampler->sample(gpu);
    if (!sampled) throw std::runtime_error("the process listing could not be read");
    ProcessLoad load;
    load.rows = processes::list_processes(std::move(*sampled));
    if (metrics::SystemMetrics* m = services.metrics) {
        load.snapshot["cpu"] = m->cpu_percent();
        load.snapshot["ram"] = m->ram_percent();
        for (const char* key : {"gpu", "disk", "network"}) load.snapshot[key] = m->metric_value(key);
    } else {
        for (const char* key : {"cpu", "ram", "gpu", "disk", "network"}) load.snapshot[key] = 0.0;
    }
    return load;
}

void ProcessFeed::apply_process_load(ProcessLoad load) {
    process_rows = std::move(load.rows);
    metrics::MetricMap values = load.snapshot;
    // The row count joins the snapshot's figures as "processes"; rows_loaded still carries the
    // snapshot without it.
    values["processes"] = static_cast<double>(process_rows.size());
    process_metric_values = values;
    if (services.metrics) services.metrics->replace_process_metric_values(values);
    process_loading = false;
    emit rows_loaded(load.snapshot);
}

void ProcessFeed::schedule_process_refresh() {
    refresh_timer.start(PROCESS_REFRESH_MS);
}

void ProcessFeed::refresh_processes_auto() {
    // A viewer with an empty function counts as not showing. The timer is re-armed either way, so
    // the ticks never stop.
    if (std::any_of(viewers.begin(), viewers.end(), [](const auto& showing) { return showing && showing(); }))
        load_processes();
    schedule_process_refresh();
}

double ProcessFeed::metric_value(const std::string& key) const {
    // The metrics service's value wins; the local map answers only when there is no service.
    if (services.metrics) return services.metrics->metric_value(key);
    auto found = process_metric_values.find(key);
    return found == process_metric_values.end() ? 0.0 : found->second;
}

}  // namespace velmora::ui
