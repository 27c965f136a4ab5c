/*
 * Detects UI-thread stalls with a heartbeat. A QTimer stamps last_beat_ms every 100 ms on the
 * creating thread, while a watcher thread wakes every 50 ms and raises longest_ms to the current
 * gap. Only the two atomics are shared between the threads; stop_lock and stop_event just end the
 * watcher.
 */
#include "ui/shell/ui_watchdog.h"

#include <QTimer>

#include <algorithm>

namespace velmora::ui {

namespace {
constexpr int BEAT_MS = 100;
}

long long UiWatchdog::now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// last_beat_ms starts at the current time, so the first checks see no gap measured from the
// clock's epoch.
UiWatchdog::UiWatchdog(std::chrono::milliseconds stall_limit) : limit(stall_limit), last_beat_ms(now_ms()) {
    beat = new QTimer(this);
    beat->setInterval(BEAT_MS);
    QObject::connect(beat, &QTimer::timeout, this, [this] { last_beat_ms.store(now_ms()); });
    beat->start();
    watcher = std::thread([this] { watch(); });
}

UiWatchdog::~UiWatchdog() {
    {
        std::lock_guard<std::mutex> hold(stop_lock);
        stopping = true;
    }
    stop_event.notify_all();
    watcher.join();
}

void UiWatchdog::watch() {
    std::unique_lock<std::mutex> hold(stop_lock);
    while (!stop_event.wait_for(hold, std::chrono::milliseconds(BEAT_MS / 2), [this] { return stopping; })) {
        const long long stall = now_ms() - last_beat_ms.load();
        long long longest = longest_ms.load();
        // longest_ms only ever rises; a failed exchange reloads longest and retries while this
        // stall is still the larger.
        while (stall > longest && !longest_ms.compare_exchange_weak(longest, stall)) {
        }
    }
}

std::chrono::milliseconds UiWatchdog::longest_stall() const {
    // A stall still going on counts too, even before the watcher saw it.
    const long long current = now_ms() - last_beat_ms.load();
    return std::chrono::milliseconds(std::max(longest_ms.load(), current));
}

// Strictly greater: with the 2 s limit, a last beat 2500 ms ago counts as frozen, one exactly 2000
// ms ago does not.
bool UiWatchdog::frozen() const {
    return longest_stall() > limit;
}

}  // namespace velmora::ui
