/*
 * Builds and drives the system information collection: the constructor settles on a temperature
 * source, collector() assembles a SystemInfoCollector at first use from step callbacks that write
 * the map and the temperature line and emit the signals, and refresh_system_info_async() counts
 * each started collection until its map arrives. Jobs run on the workers, and delayed callbacks
 * are posted through the guard, so they are dropped once the guard is reset. settled() reads the
 * counter, the map and the line to tell whether the latest collection has finished.
 */
#include "ui/features/system_information.h"

#include "core/sysinfo/system_info.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/pages/page.h"

namespace velmora::ui {

SystemInformation::SystemInformation(PageHost& host_in) : host(host_in), guard(std::make_unique<QObject>()) {
    temperature_sources = host.app_services().temperature_sources;
    // Without a temperature source from the services, a source that returns no sources is put in
    // its place, so the temperature step always has something to call.
    if (!temperature_sources) {
        temperature_sources = [](const CancelToken&) { return std::vector<sysinfo::TemperatureSource>{}; };
    }
}

SystemInformation::~SystemInformation() {
    // The collector's end cancels the temperature commands, so the join below
    // waits for no time-out; what the workers posted is dropped with the guard.
    collector_.reset();
    workers.join_all();
    guard.reset();
}

sysinfo::SystemInfoCollector& SystemInformation::collector() {
    if (collector_) return *collector_;
    // Made once and then reused: temperature_timeout is fixed here at the first call, while
    // temperature_limit is read through this on each temperature fetch.
    sysinfo::SystemInfoCollector::Steps steps;
    steps.fetch_fast = [source = host.app_services().system_info_source]() -> Result<Json> {
        // A missing system information source becomes a not_found error instead of a dereference.
        if (!source) return Error{ErrorKind::not_found, "no system information source"};
        return sysinfo::fetch_system_info_fast(*source);
    };
    steps.fetch_temperatures = [this](const CancelToken& cancel) {
        return sysinfo::collect_hardware_temperatures(temperature_sources(cancel), temperature_limit);
    };
    steps.render_system_info = [this](const Json& map) {
        // running never drops below zero, even when a map arrives without a counted start.
        if (running > 0) --running;
        system_info_data = map;
        // A good map resets the line to reading, so settled() waits for a temperature result; an
        // error map keeps the previous line.
        if (!sysinfo::is_error_map(map)) temperature_line = {};
        emit map_arrived();
    };
    steps.render_system_temperatures = [this](const sysinfo::TemperatureList& readings, std::uint64_t) {
        temperature_line = {readings.empty() ? TemperatureLine::State::no_sensor : TemperatureLine::State::readings,
                            readings};
        emit temperature_line_changed();
    };
    steps.temperature_timed_out = [this](std::uint64_t) {
        temperature_line = {TemperatureLine::State::timed_out, {}};
        emit temperature_line_changed();
    };
    // Made here, on the UI thread, and copied into each post.
    const QPointer<QObject> receiver(guard.get());
    collector_ = std::make_unique<sysinfo::SystemInfoCollector>(
        std::move(steps),
        [receiver](std::chrono::milliseconds delay, std::function<void()> callback) {
            safe_after(static_cast<int>(delay.count()), receiver, std::move(callback));
        },
        [this](std::function<void()> job) { return workers.start(std::move(job)); }, temperature_timeout);
    return *collector_;
}

void SystemInformation::refresh_system_info_async() {
    // A refused start leaves the counter and the signals untouched.
    if (!collector().refresh_system_info_async()) return;
    ++running;
    emit collection_started();
}

bool SystemInformation::settled() const {
    // Example: with running at 0 and a map whose line is timed_out, this gives true; the same map
    // with its line still at reading gives false.
    if (running > 0 || !system_info_data) return false;
    return sysinfo::is_error_map(*system_info_data) || temperature_line.state != TemperatureLine::State::reading;
}

}  // namespace velmora::ui
