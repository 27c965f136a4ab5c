#include "ui/base/worker_threads.h"

namespace velmora::ui {

void WorkerThreads::reap_finished_locked(std::list<Worker>& finished) {
    for (auto it = workers.begin(); it != workers.end();) {
        if (*it->done) {
            finished.splice(finished.end(), workers, it++);
        } else {
            ++it;
        }
    }
}

bool WorkerThreads::start(std::function<void()> job) {
    std::list<Worker> finished;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (closing) return false;
        reap_finished_locked(finished);
        auto done = std::make_shared<bool>(false);
        workers.push_back(Worker{std::thread([this, done, job = std::move(job)] {
                                     try {
                                         job();
                                     } catch (...) {
                                         // A job reports its own failures; nothing may escape a thread.
                                     }
                                     std::lock_guard<std::mutex> end(lock);
                                     *done = true;
                                 }),
                                 done});
    }
    // Joined outside the lock: a finished thread may still be leaving its last
    // lock_guard, which would otherwise wait on us.
    for (Worker& w : finished) w.thread.join();
    return true;
}

void WorkerThreads::join_all() {
    for (;;) {
        std::list<Worker> running;
        {
            std::lock_guard<std::mutex> guard(lock);
            closing = true;
            if (workers.empty()) return;
            running.swap(workers);
        }
        for (Worker& w : running) w.thread.join();
    }
}

std::size_t WorkerThreads::pending() const {
    std::lock_guard<std::mutex> guard(lock);
    return workers.size();
}

}  // namespace velmora::ui
