#pragma once

// The background collection behind the system page: the fast map on one worker
// thread, then the temperatures on another, each result handed back through a
// poster that runs callbacks on the UI thread. Request numbers keep an older
// collection's temperatures (and its time-out) from reaching the page.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/app/cancel.h"
#include "core/app/json_fwd.h"
#include "core/app/result.h"
#include "core/sysinfo/temperatures.h"

namespace velmora::sysinfo {

inline constexpr std::chrono::milliseconds TEMPERATURE_PAGE_TIMEOUT{9000};

class SystemInfoCollector {
public:
    // Runs `callback` on the UI thread after `delay` (the UI passes safe_after).
    using Poster = std::function<void(std::chrono::milliseconds delay, std::function<void()> callback)>;
    // Runs `job` on a worker thread that the owner joins before it goes; false when
    // it refuses (the owner is closing), and the job then never runs.
    using JobStarter = std::function<bool(std::function<void()> job)>;

    struct Steps {
        // Fast collection (fetch_system_info_fast), on the worker thread.
        std::function<Result<Json>()> fetch_fast;
        // Temperature collection, on its worker thread. `cancel` is set when the
        // collector goes: the commands still running are then ended.
        std::function<TemperatureList(const CancelToken& cancel)> fetch_temperatures;
        // UI thread: a new map (possibly {"Erreur": ...}).
        std::function<void(const Json& map)> render_system_info;
        // UI thread: the readings of the latest request.
        std::function<void(const TemperatureList& readings, std::uint64_t request)> render_system_temperatures;
        // UI thread: the latest request has had no result within the time-out.
        std::function<void(std::uint64_t request)> temperature_timed_out;
    };

    SystemInfoCollector(Steps steps, Poster post, JobStarter start,
                        std::chrono::milliseconds temperature_timeout = TEMPERATURE_PAGE_TIMEOUT);
    // Cancels the temperature commands. Jobs still running then end without
    // posting anything; the owner joins them through its job starter.
    ~SystemInfoCollector();
    SystemInfoCollector(const SystemInfoCollector&) = delete;
    SystemInfoCollector& operator=(const SystemInfoCollector&) = delete;

    // Starts a collection on a worker (callable from the UI thread at any time);
    // false when the job starter refused it.
    bool refresh_system_info_async();

    // The last map collected (null before the first).
    Json system_info_data() const;
    // The latest temperature request number, 0 before the first.
    std::uint64_t latest_request() const;
    // Whether the latest request is still waiting for its result.
    bool request_pending() const;

    // The worker bodies and the time-out step, public so the UI thread can drive them too.
    void fetch_system_info();
    void fetch_system_temperatures(std::uint64_t request);
    void temperature_read_timeout(std::uint64_t request);
    void show_temperatures(const TemperatureList& readings, std::uint64_t request);

    struct State;

private:
    std::shared_ptr<State> state;
};

}  // namespace velmora::sysinfo
