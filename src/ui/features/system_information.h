#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/app/cancel.h"
#include "core/app/config.h"
#include "core/sysinfo/collector.h"
#include "core/sysinfo/temperatures.h"
#include "ui/base/worker_threads.h"

namespace velmora::ui {

class PageHost;

// The temperature line of the latest collection.
struct TemperatureLine {
    enum class State { reading, readings, no_sensor, timed_out };
    State state = State::reading;
    sysinfo::TemperatureList readings;
};

// The system information map that the home and system pages read, with the
// collection that fills it: the fast map on a worker, then the temperatures on
// another with their own time-out. Kept across rebuilds; the map and the
// temperature line are written on the UI thread only. Closing ends the
// temperature commands still running and joins the workers.
class SystemInformation : public QObject {
    Q_OBJECT
public:
    explicit SystemInformation(PageHost& host);
    ~SystemInformation() override;
    SystemInformation(const SystemInformation&) = delete;
    SystemInformation& operator=(const SystemInformation&) = delete;

    // Starts a collection; collection_started() tells the page to show its
    // waiting text.
    void refresh_system_info_async();
    // Collections started whose map has not arrived yet.
    int collections_running() const { return running; }
    // True once the last map is on hand with its final temperature line (the
    // readings, the no-sensor text or the time-out), or is an error map.
    bool settled() const;

    // None before the first collection.
    std::optional<Json> system_info_data;
    // The line of the latest request; it survives rebuilds, so a rebuilt page
    // shows the same line again.
    TemperatureLine temperature_line;

    // Where the readings come from, called on the temperature worker with the
    // collection's cancel token. Tests replace it (and the times below) before
    // the first collection.
    std::function<std::vector<sysinfo::TemperatureSource>(const CancelToken& cancel)> temperature_sources;
    // How long the sources may take in all, and when the page says none came.
    std::chrono::milliseconds temperature_limit = sysinfo::TEMPERATURE_LIMIT;
    std::chrono::milliseconds temperature_timeout = sysinfo::TEMPERATURE_PAGE_TIMEOUT;

signals:
    void collection_started();
    // system_info_data was replaced (its line is back to reading, unless it is an error map).
    void map_arrived();
    void temperature_line_changed();

private:
    sysinfo::SystemInfoCollector& collector();

    PageHost& host;
    // Posts from the workers are dropped once this is gone.
    std::unique_ptr<QObject> guard;
    // Made at the first collection, so that tests can set the times first.
    std::unique_ptr<sysinfo::SystemInfoCollector> collector_;
    int running = 0;
    // Last member: its end joins the threads before the state they use goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
