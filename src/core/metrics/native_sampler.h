#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace velmora::metrics {

// A long-lived background thread that runs one cycle, then waits `period` on a
// stop event, until the event is set. Setting the event ends the wait at once;
// a cycle in progress runs to its end. An exception of a cycle is swallowed and
// the loop goes on.
class NativeSampler {
public:
    using Cycle = std::function<void()>;

    explicit NativeSampler(Cycle cycle, std::chrono::milliseconds period = std::chrono::seconds(1));
    // Stops and joins the thread.
    ~NativeSampler();
    NativeSampler(const NativeSampler&) = delete;
    NativeSampler& operator=(const NativeSampler&) = delete;

    // Starts the thread; false when it was started before (a stopped sampler
    // never starts again). Thread creation errors propagate.
    bool start();
    // Sets the stop event, wakes the wait and joins the thread. Safe to call more
    // than once, and before start(). Called from a cycle itself it only sets the
    // event: the loop then ends after that cycle.
    void stop();
    // Started and not yet stopped.
    bool running() const;

private:
    void run();

    Cycle cycle;
    std::chrono::milliseconds period;
    mutable std::mutex event_lock;
    std::condition_variable event;
    bool stop_set = false;
    bool started = false;
    std::mutex join_lock;  // one joiner at a time
    std::thread worker;
};

}  // namespace velmora::metrics
