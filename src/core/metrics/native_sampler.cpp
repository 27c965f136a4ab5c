/*
 * Runs a cycle function repeatedly on one worker thread, waiting the period between cycles until
 * stopped. event_lock guards started and stop_set and backs the condition variable; join_lock
 * serialises start and stop around the thread object. Because start refuses after stop, a sampler
 * runs at most once.
 */
#include "core/metrics/native_sampler.h"

namespace velmora::metrics {

NativeSampler::NativeSampler(Cycle cycle_fn, std::chrono::milliseconds every)
    : cycle(std::move(cycle_fn)), period(every) {}

NativeSampler::~NativeSampler() { stop(); }

bool NativeSampler::start() {
    std::lock_guard<std::mutex> joining(join_lock);
    std::lock_guard<std::mutex> hold(event_lock);
    // Refuses a second start and any start after stop.
    if (started || stop_set) return false;
    worker = std::thread([this] { run(); });
    started = true;
    return true;
}

void NativeSampler::stop() {
    {
        std::lock_guard<std::mutex> hold(event_lock);
        // Set under the lock and then notified, so a waiting run() wakes at once instead of after
        // the period.
        stop_set = true;
    }
    event.notify_all();
    std::lock_guard<std::mutex> joining(join_lock);
    if (!worker.joinable()) return;
    // When stop comes from inside the cycle, joining would wait on itself; the loop instead sees
    // stop_set and ends.
    if (worker.get_id() == std::this_thread::get_id()) return;  // the loop ends after this cycle
    worker.join();
}

bool NativeSampler::running() const {
    std::lock_guard<std::mutex> hold(event_lock);
    return started && !stop_set;
}

void NativeSampler::run() {
    std::unique_lock<std::mutex> hold(event_lock);
    while (!stop_set) {
        // The cycle runs unlocked, so stop() and running() are not held up by a slow cycle.
        hold.unlock();
        try {
            cycle();
        } catch (...) {
            // One failed cycle must not end the sampling; the next one retries.
        }
        hold.lock();
        // The predicate returns at once if stop was set during the cycle.
        event.wait_for(hold, period, [this] { return stop_set; });
    }
}

}  // namespace velmora::metrics
