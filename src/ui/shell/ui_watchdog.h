#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class QTimer;

namespace velmora::ui {

// Measures whether the UI thread answers: a timer on that thread beats every
// 100 ms and a thread of the watchdog's own watches the beats. The run is
// frozen once the UI thread went without a beat for longer than the limit.
// Made and destroyed on the UI thread; the thread is joined on destruction.
class UiWatchdog : public QObject {
public:
    explicit UiWatchdog(std::chrono::milliseconds limit = std::chrono::seconds(2));
    ~UiWatchdog() override;
    UiWatchdog(const UiWatchdog&) = delete;
    UiWatchdog& operator=(const UiWatchdog&) = delete;

    bool frozen() const;
    // The longest time the UI thread went without answering, so far.
    std::chrono::milliseconds longest_stall() const;

private:
    void watch();
    static long long now_ms();

    const std::chrono::milliseconds limit;
    QTimer* beat = nullptr;
    std::atomic<long long> last_beat_ms;
    std::atomic<long long> longest_ms{0};
    std::mutex stop_lock;
    std::condition_variable stop_event;
    bool stopping = false;  // guarded by stop_lock
    std::thread watcher;    // last: started once the fields above exist
};

}  // namespace velmora::ui
