#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::ui {

// Short-lived worker threads owned by one object: each runs one job, and the
// owner's end joins whatever still runs. Finished threads are joined the next
// time a job starts. Jobs may start further jobs from their own thread.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads() { join_all(); }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs `job` on a new thread; false (and nothing runs) once join_all began.
    bool start(std::function<void()> job);
    // Refuses new jobs and waits for every running one, including jobs that the
    // running ones start meanwhile.
    void join_all();
    // Jobs started and not yet joined.
    std::size_t pending() const;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<bool> done;  // written under `lock`
    };
    void reap_finished_locked(std::list<Worker>& finished);

    mutable std::mutex lock;
    std::list<Worker> workers;
    bool closing = false;
};

}  // namespace velmora::ui
