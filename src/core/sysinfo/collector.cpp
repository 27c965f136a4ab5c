/*
 * Runs a system info collection and then a temperature read on worker jobs, and hands each result
 * back through the poster to the render steps. The collector and every queued job share one State
 * through a shared_ptr, so jobs that outlive the collector still have valid state. The destructor
 * clears `alive` and cancels the token, after which queued callbacks do nothing. Each successful
 * collection numbers a new request and marks it pending, and a temperature result or timeout
 * counts only while its request is still the latest.
 */
#include "core/sysinfo/collector.h"

#include <exception>
#include <mutex>

#include <nlohmann/json.hpp>

#include "core/sysinfo/system_info.h"

namespace velmora::sysinfo {

struct SystemInfoCollector::State {
    Steps steps;
    Poster post;
    JobStarter start;
    std::chrono::milliseconds timeout;
    // Set when the collector goes: the temperature commands stop.
    CancelToken cancel = CancelToken::make();
    mutable std::mutex lock;
    Json data;
    // The number of the last successful collection; 0 until the first one.
    std::uint64_t latest = 0;
    // True from a successful collection until its temperatures are shown.
    bool pending = false;
    bool alive = true;
};

namespace {

using State = SystemInfoCollector::State;

bool alive(const std::shared_ptr<State>& state) {
    std::lock_guard guard(state->lock);
    return state->alive;
}

void show_result(const std::shared_ptr<State>& state, const TemperatureList& readings, std::uint64_t request) {
    {
        std::lock_guard guard(state->lock);
        if (!state->alive || request != state->latest) return;
        state->pending = false;
    }
    // The render step runs outside the lock, so it can call back into the collector's getters
    // without deadlocking on the non-recursive mutex.
    if (state->steps.render_system_temperatures) state->steps.render_system_temperatures(readings, request);
}

void time_out(const std::shared_ptr<State>& state, std::uint64_t request) {
    {
        std::lock_guard guard(state->lock);
        // A result shown first clears `pending`, so a later timeout does nothing; a result that
        // arrives after the timeout is still rendered, because show_result does not check
        // `pending`.
        if (!state->alive || request != state->latest || !state->pending) return;
    }
    if (state->steps.temperature_timed_out) state->steps.temperature_timed_out(request);
}

void temperature_worker(const std::shared_ptr<State>& state, std::uint64_t request) {
    TemperatureList readings;
    try {
        if (state->steps.fetch_temperatures) readings = state->steps.fetch_temperatures(state->cancel);
    } catch (...) {
        // A throwing fetch yields an empty list, which is posted and rendered like any reading.
        readings.clear();
    }
    // Once the collector is gone, nothing is posted.
    if (!alive(state)) return;
    state->post(std::chrono::milliseconds(0), [state, readings, request] { show_result(state, readings, request); });
}

void collection_worker(const std::shared_ptr<State>& state) {
    Json map;
    try {
        // Without a fetch_fast step, an empty object counts as a successful collection.
        Result<Json> fetched = state->steps.fetch_fast ? state->steps.fetch_fast() : Result<Json>(Json::object());
        map = fetched ? std::move(fetched).value() : error_map(fetched.error().text);
    } catch (const std::exception& error) {
        // A worker thread must not end the program; whatever escaped fails this collection.
        map = error_map(error.what());
    } catch (...) {
        map = error_map({});
    }
    std::uint64_t request = 0;
    {
        std::lock_guard guard(state->lock);
        if (!state->alive) return;
        // An error map is still stored, so system_info_data returns it, but `latest` stays and no
        // temperature read starts.
        state->data = map;
        if (!is_error_map(map)) {
            // Pre-increment makes the first request 1, which keeps 0 meaning that no read was
            // started.
            request = ++state->latest;
            state->pending = true;
        }
    }
    state->post(std::chrono::milliseconds(0), [state, map] {
        if (alive(state) && state->steps.render_system_info) state->steps.render_system_info(map);
    });
    if (request == 0) return;
    // A refused start (the owner is closing) leaves the request pending; nobody is left to see it.
    if (!state->start([state, request] { temperature_worker(state, request); })) return;
    // The timeout is queued only after the start succeeded, with the configured delay.
    state->post(state->timeout, [state, request] { time_out(state, request); });
}

}  // namespace

SystemInfoCollector::SystemInfoCollector(Steps steps, Poster post, JobStarter start,
                                         std::chrono::milliseconds temperature_timeout)
    : state(std::make_shared<State>()) {
    state->steps = std::move(steps);
    state->post = std::move(post);
    state->start = std::move(start);
    state->timeout = temperature_timeout;
}

SystemInfoCollector::~SystemInfoCollector() {
    {
        std::lock_guard guard(state->lock);
        state->alive = false;
    }
    state->cancel.cancel();
}

bool SystemInfoCollector::refresh_system_info_async() {
    // Returns whether the starter accepted the job.
    return state->start([s = state] { collection_worker(s); });
}

// Runs the whole collection on the caller's thread, including the posts and the temperature job
// start.
void SystemInfoCollector::fetch_system_info() { collection_worker(state); }

void SystemInfoCollector::fetch_system_temperatures(std::uint64_t request) { temperature_worker(state, request); }

void SystemInfoCollector::temperature_read_timeout(std::uint64_t request) { time_out(state, request); }

void SystemInfoCollector::show_temperatures(const TemperatureList& readings, std::uint64_t request) {
    show_result(state, readings, request);
}

Json SystemInfoCollector::system_info_data() const {
    std::lock_guard guard(state->lock);
    return state->data;
}

std::uint64_t SystemInfoCollector::latest_request() const {
    std::lock_guard guard(state->lock);
    return state->latest;
}

bool SystemInfoCollector::request_pending() const {
    std::lock_guard guard(state->lock);
    return state->pending;
}

}  // namespace velmora::sysinfo
