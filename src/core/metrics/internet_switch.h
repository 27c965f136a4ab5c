#pragma once

// The home page's Internet switch: cutting the connection takes every physical
// adapter that is up down (and remembers their names in the settings), turning
// it back on brings the remembered ones back. Both run on a worker; the state
// the switch shows and the settlement stay on the UI thread.
//
// Everything the switch needs from outside is handed in (InternetSwitchHooks),
// so that it runs without a window: tests drive the worker, the posts and the
// clock themselves.

#include <functional>
#include <string>
#include <vector>

#include "core/app/cancel.h"

namespace velmora {
class ConfigStore;
}

namespace velmora::metrics {

class AdapterControl;
class SystemMetrics;

// Delays of the detections after a reconnection, in ms from the settlement.
inline constexpr int NETWORK_STATUS_BURST_MS[] = {1000, 2500, 4500, 7000, 10000};
// Re-checks after a cut and after a reconnection: how many, how far apart (s).
inline constexpr int DISABLE_RECHECKS = 12;
inline constexpr double DISABLE_RECHECK_SECONDS = 0.25;
inline constexpr int ENABLE_CHECKS = 16;
inline constexpr double ENABLE_CHECK_SECONDS = 0.5;

struct InternetSwitchHooks {
    // Runs a job on a worker thread; false when none could start (the job is then
    // dropped).
    std::function<bool(std::function<void()> job)> start_worker;
    // Runs `callback` on the UI thread `delay_ms` from now; callable from any
    // thread; dropped once the window is gone.
    std::function<void(int delay_ms, std::function<void()> callback)> post;
    // Sleeps on the worker, returning early once `cancel` is set.
    std::function<void(double seconds, const CancelToken& cancel)> sleep;
    // UI thread: redraw the Internet card.
    std::function<void()> redraw;
    // UI thread: an error box (title, text) or an information box.
    std::function<void(const std::string& title, const std::string& text)> error;
    std::function<void(const std::string& title, const std::string& text)> info;
    // The language of the boxes ("fr" or "en").
    std::function<std::string()> language;
};

class InternetSwitch {
public:
    // `adapters` (none: nothing can switch here) and `metrics` (none: no network
    // fields to reset) must outlive this object; `settings` too.
    InternetSwitch(AdapterControl* adapters, ConfigStore* settings, SystemMetrics* metrics, InternetSwitchHooks hooks);
    // Stops waiting: running workers post nothing more.
    ~InternetSwitch();
    InternetSwitch(const InternetSwitch&) = delete;
    InternetSwitch& operator=(const InternetSwitch&) = delete;

    // The state the switch shows.
    bool internet_switch_online = false;
    // A disable or enable is running; the switch ignores clicks meanwhile.
    bool internet_action_in_progress = false;
    // Detections applied so far (for tests and measurements).
    int detections_applied = 0;

    // The card's click on the switch (UI thread): ignored while an action runs;
    // otherwise it shows the other state, marks the action and starts it. True
    // when it started something.
    bool switch_clicked();

    // Blocking: the names of the adapters that are up (empty on failure).
    std::vector<std::string> get_active_adapters(const CancelToken& cancel) const;
    // UI thread: takes over a detected list.
    void apply_network_status(const std::vector<std::string>& adapters);
    // Detects on a worker and applies on the UI thread.
    void refresh_network_status_async();
    // Five more detections, NETWORK_STATUS_BURST_MS after now.
    void schedule_network_status_burst();
    // The switch's two actions; `previous_state` is the state before the click.
    void disable_internet(bool previous_state);
    void enable_internet(bool previous_state);
    // UI thread: settles the switch after an action.
    void complete_internet_action(bool success, bool target_state, bool previous_state,
                                  const std::vector<std::string>& adapters);

    // The Internet card's redraw (the page that shows it sets it, and clears it
    // when it goes).
    void set_redraw(std::function<void()> redraw) { hooks.redraw = std::move(redraw); }

    // Ends the waits of running workers; nothing they find is posted any more.
    void close();

private:
    // Puts the switch back without running anything (no adapter control here,
    // nothing remembered to bring back).
    void restore_with_info(bool previous_state, const std::string& title, const std::string& text);
    // Nothing can switch the adapters here: the switch goes back with a box.
    bool cannot_switch(bool previous_state);
    void show_offline();
    std::string lang() const;

    AdapterControl* adapters;
    ConfigStore* settings;
    SystemMetrics* metrics;
    InternetSwitchHooks hooks;
    CancelToken closing = CancelToken::make();
};

// Sleeps `seconds` unless `cancel` is set first (then returns at once).
void sleep_unless_cancelled(double seconds, const CancelToken& cancel);

}  // namespace velmora::metrics
