/*
 * Each fake counts or records a call under its own mutex first, then makes the call wait at its
 * Gate, and only then takes its answer. A test can therefore hold the gate, watch reads() or
 * calls() to see that a worker has arrived, and then release it or cancel that worker. Scripted
 * answers are consumed first in, first out.
 */
#pragma once

// Fakes of the network tools' sources for the window tests: a neighbour source
// answering from a script, a port probe that records and can hold its callers
// until released or cancelled, and an IP configuration source answering from a
// script. Each is called from worker threads.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/network/ip_config.h"
#include "core/tools/lan_scan.h"

namespace velmora::testing {

// Holds callers while `held`, until release() or their cancel.
class Gate {
public:
    void hold() {
        std::lock_guard<std::mutex> guard(lock);
        held = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(lock);
            held = false;
        }
        // The notify comes after the lock is dropped; waiters check held again under the lock, so
        // the release cannot be missed.
        changed.notify_all();
    }
    // False when the cancel ended the wait.
    bool pass(const CancelToken& cancel) {
        // The callback takes the gate's lock before notifying, so it cannot fire between a
        // waiter's predicate check and its sleep and be lost.
        auto wake = cancel.on_cancel([this] {
            std::lock_guard<std::mutex> guard(lock);
            changed.notify_all();
        });
        std::unique_lock<std::mutex> guard(lock);
        // The wait ends on release, on cancel or after 30 seconds; after a timeout with the gate
        // still held and no cancel, pass returns true as if released.
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return !held || cancel.cancelled(); });
        return !cancel.cancelled();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
};

class FakeNeighbourSource : public tools::NeighbourSource {
public:
    Gate gate;
    void answer(Result<std::vector<tools::DeviceRow>> result) {
        std::lock_guard<std::mutex> guard(lock);
        answers.push_back(std::move(result));
    }
    int reads() const {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
    Result<std::vector<tools::DeviceRow>> read_neighbours(const CancelToken& cancel) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++count;
        }
        // The result of pass is not used: a cancelled read still takes the next scripted answer.
        gate.pass(cancel);
        std::lock_guard<std::mutex> guard(lock);
        // With nothing scripted, a read succeeds with an empty list of devices.
        if (answers.empty()) return std::vector<tools::DeviceRow>{};
        auto next = std::move(answers.front());
        answers.pop_front();
        return next;
    }

private:
    mutable std::mutex lock;
    std::deque<Result<std::vector<tools::DeviceRow>>> answers;
    int count = 0;
};

class FakePortProbe : public tools::PortProbe {
public:
    Gate gate;
    std::vector<std::uint16_t> open_ports;
    std::vector<std::pair<std::string, std::uint16_t>> calls() const {
        std::lock_guard<std::mutex> guard(lock);
        return recorded;
    }
    tools::ProbeOutcome probe(std::string_view ip, std::uint16_t port, std::chrono::milliseconds,
                              const CancelToken& cancel) override {
        {
            std::lock_guard<std::mutex> guard(lock);
            recorded.emplace_back(std::string(ip), port);
        }
        // A cancelled probe returns cancelled without looking at open_ports, but it has already
        // been recorded.
        if (!gate.pass(cancel)) return tools::ProbeOutcome::cancelled;
        // A port is open only when it is listed, for any ip; e.g. open_ports {80} makes port 80
        // open and port 443 closed.
        for (std::uint16_t p : open_ports)
            if (p == port) return tools::ProbeOutcome::open;
        return tools::ProbeOutcome::closed;
    }

private:
    mutable std::mutex lock;
    std::vector<std::pair<std::string, std::uint16_t>> recorded;
};

class FakeIpConfigSource : public network::IpConfigSource {
public:
    Gate gate;
    void answer(Result<std::vector<network::AdapterRecord>> result) {
        std::lock_guard<std::mutex> guard(lock);
        answers.push_back(std::move(result));
    }
    int reads() const {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
    Result<std::vector<network::AdapterRecord>> collect_ip_configuration(std::string_view,
                                                                         const CancelToken& cancel) override {
        // mine is this call's 1-based number, taken before the wait, so the error names the
        // reading that found the script empty; e.g. a third read with two answers queued reports
        // reading 3.
        int mine = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            mine = ++count;
        }
        gate.pass(cancel);
        std::lock_guard<std::mutex> guard(lock);
        // Unlike the neighbour source, an empty script here gives an os_error rather than an empty
        // list.
        if (answers.empty())
            return Error{ErrorKind::os_error, "no scripted answer for reading " + std::to_string(mine)};
        auto next = std::move(answers.front());
        answers.pop_front();
        return next;
    }

private:
    mutable std::mutex lock;
    std::deque<Result<std::vector<network::AdapterRecord>>> answers;
    int count = 0;
};

}  // namespace velmora::testing
