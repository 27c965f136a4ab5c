#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/cancel.h"
#include "core/metrics/adapters.h"

namespace velmora::testing {

// Adapters that switch nothing, for windows run on real worker threads: detection
// answers `detected`, switching answers `switch_result` and records the names;
// hold() keeps switching calls waiting until release() or their cancel token.
class FakeAdapters : public metrics::AdapterControl {
public:
    bool can_switch() const override { return switchable; }
    std::optional<std::vector<metrics::AdapterState>> detect(const CancelToken&) override {
        std::lock_guard guard(lock);
        // Counts every call, including those answered with none.
        ++detections;
        return detected;
    }
    bool disable(const std::vector<std::string>& names, const CancelToken& cancel) override {
        return run(names, false, cancel);
    }
    bool enable(const std::vector<std::string>& names, const CancelToken& cancel) override {
        return run(names, true, cancel);
    }

    void set_detected(std::optional<std::vector<metrics::AdapterState>> value) {
        std::lock_guard guard(lock);
        detected = std::move(value);
    }
    // Passing no `after` clears any earlier one, so later switches leave detected unchanged.
    void set_switch_result(bool value, std::optional<std::vector<metrics::AdapterState>> after = std::nullopt) {
        std::lock_guard guard(lock);
        switch_result = value;
        detected_after_switch = std::move(after);
    }
    void hold() {
        std::lock_guard guard(lock);
        holding = true;
    }
    void release() {
        std::lock_guard guard(lock);
        holding = false;
        changed.notify_all();
    }
    int detection_count() const {
        std::lock_guard guard(lock);
        return detections;
    }
    struct Switch {
        std::vector<std::string> names;
        bool enable;
    };
    std::vector<Switch> switches() const {
        std::lock_guard guard(lock);
        return recorded;
    }

    bool switchable = true;

private:
    bool run(const std::vector<std::string>& names, bool enable, const CancelToken& cancel) {
        // Subscribed before taking the lock; the callback locks and notifies so a waiting call
        // rechecks its predicate. The subscription lives in wake until run returns.
        auto wake = cancel.on_cancel([this] {
            std::lock_guard guard(lock);
            changed.notify_all();
        });
        std::unique_lock guard(lock);
        // Recorded before the wait, so a held call already shows in switches().
        recorded.push_back({names, enable});
        changed.wait(guard, [&] { return !holding || cancel.cancelled(); });
        // A cancelled call returns false and leaves detected as it was.
        if (cancel.cancelled()) return false;
        // The after-state stays set, so each later uncancelled switch copies it into detected
        // again.
        if (detected_after_switch) detected = detected_after_switch;
        return switch_result;
    }

    mutable std::mutex lock;
    std::condition_variable changed;
    std::optional<std::vector<metrics::AdapterState>> detected;
    std::optional<std::vector<metrics::AdapterState>> detected_after_switch;
    bool switch_result = true;
    bool holding = false;
    int detections = 0;
    std::vector<Switch> recorded;
};

}  // namespace velmora::testing
