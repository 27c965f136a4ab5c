/*
 * Drives the Internet switch. A click flips the shown state at once and starts either a cut or a
 * reconnection. The adapter work runs on a worker from hooks.start_worker, and its result returns
 * to the UI thread through hooks.post into complete_internet_action. The cut stores the names it
 * takes down in the settings under one key, and the reconnection reads them back from there. Each
 * worker holds a copy of the closing token and checks it after every blocking step and again in
 * each posted callback, so after close() nothing reaches the object.
 */
#include "core/metrics/internet_switch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "core/app/config.h"
#include "core/app/constants.h"
#include "core/app/texts.h"
#include "core/metrics/adapters.h"
#include "core/metrics/load_math.h"
#include "core/metrics/system_metrics.h"

namespace velmora::metrics {

namespace {
constexpr const char* ADAPTERS_KEY = "last_disabled_adapters";
}  // namespace

// Waits on a local condition variable that the cancel subscription wakes. The flag is set under
// the same lock and tested by the wait predicate, so a wake-up that lands before the wait begins
// is not lost.
void sleep_unless_cancelled(double seconds, const CancelToken& cancel) {
    std::mutex lock;
    std::condition_variable woken;
    bool stop = false;
    auto subscription = cancel.on_cancel([&] {
        std::lock_guard guard(lock);
        stop = true;
        woken.notify_all();
    });
    std::unique_lock guard(lock);
    woken.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return stop; });
}

InternetSwitch::InternetSwitch(AdapterControl* adapters_in, ConfigStore* settings_in, SystemMetrics* metrics_in,
                               InternetSwitchHooks hooks_in)
    : adapters(adapters_in), settings(settings_in), metrics(metrics_in), hooks(std::move(hooks_in)) {
    // Without a sleep hook, the cancellable sleep above is used.
    if (!hooks.sleep) hooks.sleep = sleep_unless_cancelled;
}

InternetSwitch::~InternetSwitch() {
    // The hooks go after this: a worker pool held by them joins its (now
    // cancelled) jobs then.
    close();
}

void InternetSwitch::close() {
    closing.cancel();
}

std::string InternetSwitch::lang() const {
    // Falls back to French when no language hook is set.
    return hooks.language ? hooks.language() : "fr";
}

bool InternetSwitch::switch_clicked() {
    // While an action runs the click changes nothing and returns false.
    if (internet_action_in_progress) return false;
    const bool previous = internet_switch_online;
    // The new state shows before any work starts; a failure puts previous back through
    // complete_internet_action or restore_with_info.
    internet_switch_online = !previous;
    internet_action_in_progress = true;
    if (hooks.redraw) hooks.redraw();
    // previous true means the switch showed online, so this click cuts.
    if (previous)
        disable_internet(previous);
    else
        enable_internet(previous);
    return true;
}

std::vector<std::string> InternetSwitch::get_active_adapters(const CancelToken& cancel) const {
    if (!adapters) return {};
    return active_adapter_names(adapters->detect(cancel));
}

void InternetSwitch::apply_network_status(const std::vector<std::string>& found) {
    ++detections_applied;
    const bool online = !found.empty();
    // During an action the switch keeps the state it shows, while the metrics still take the
    // detected status.
    if (!internet_action_in_progress) internet_switch_online = online;
    if (metrics) {
        metrics->set_network_online(online);
        if (!online) {
            metrics->set_network_level(0);
            metrics->set_network_bps(0);
            metrics->set_network_detail(NETWORK_DETAIL_INITIAL);
        }
    }
    if (hooks.redraw) hooks.redraw();
}

void InternetSwitch::refresh_network_status_async() {
    // Without an adapter control nothing is known about the adapters: the
    // sampler's figures stay as they are.
    if (!adapters || !hooks.start_worker || !hooks.post || closing.cancelled()) return;
    AdapterControl* control = adapters;
    auto post = hooks.post;
    // The worker and the callback test this copy; close() cancels it, so a detection that finishes
    // afterwards is dropped.
    const CancelToken token = closing;
    hooks.start_worker([this, control, post, token] {
        std::vector<std::string> found = active_adapter_names(control->detect(token));
        // A detection cut short by a cancel is not posted.
        if (token.cancelled()) return;
        post(0, [this, token, found = std::move(found)] {
            if (!token.cancelled()) apply_network_status(found);
        });
    });
}

void InternetSwitch::schedule_network_status_burst() {
    if (!hooks.post) return;
    const CancelToken token = closing;
    // One post per delay, so detections start at 1, 2.5, 4.5, 7 and 10 s; each checks the token
    // before starting a worker.
    for (int delay : NETWORK_STATUS_BURST_MS) {
        hooks.post(delay, [this, token] {
            if (!token.cancelled()) refresh_network_status_async();
        });
    }
}

void InternetSwitch::restore_with_info(bool previous_state, const std::string& title, const std::string& text) {
    internet_action_in_progress = false;
    internet_switch_online = previous_state;
    if (hooks.redraw) hooks.redraw();
    if (hooks.info) hooks.info(title, text);
}

bool InternetSwitch::cannot_switch(bool previous_state) {
    // Also true when there is no adapter control at all.
    if (adapters && adapters->can_switch()) return false;
    restore_with_info(previous_state, t(lang(), "network_control"), t(lang(), "internet_switch_unsupported"));
    return true;
}

void InternetSwitch::show_offline() {
    if (metrics) {
        metrics->set_network_online(false);
        metrics->set_network_level(0);
        metrics->set_network_bps(0);
        metrics->set_network_detail(NETWORK_DETAIL_INITIAL);
    }
    if (hooks.redraw) hooks.redraw();
}

void InternetSwitch::disable_internet(bool previous_state) {
    if (cannot_switch(previous_state)) return;
    AdapterControl* control = adapters;
    ConfigStore* store = settings;
    auto post = hooks.post;
    auto sleep = hooks.sleep;
    const CancelToken token = closing;
    // started is false when the worker or post hook is missing or start_worker refuses; the action
    // then settles as a failure on this thread.
    const bool started = hooks.start_worker && post && hooks.start_worker([=, this] {
        const auto detected = control->detect(token);
        if (token.cancelled()) return;
        const std::vector<std::string> cutting = active_adapter_names(detected);
        if (cutting.empty()) {
            // Nothing is up: nothing runs and the remembered list stays as it was.
            post(0, [this, token, previous_state] {
                // Settles as a failure, so the switch goes back and the error box appears.
                if (!token.cancelled()) complete_internet_action(false, false, previous_state, {});
            });
            return;
        }
        // Stored before the elevated run, so that a reconnection finds the names
        // even when the run is refused half way.
        if (store) {
            try {
                store->update([&](Json& config) {
                    // The earlier stored list and the full detection go to adapters_to_store
                    // together with the names being cut.
                    const Json stored = config.contains(ADAPTERS_KEY) ? config[ADAPTERS_KEY] : Json();
                    config[ADAPTERS_KEY] = adapters_to_store(cutting, stored_adapter_names(stored), *detected);
                });
            } catch (const std::exception&) {
                // The list stays in memory; the cut goes on.
            }
        }
        // The card shows offline as soon as the cut begins, before disable returns.
        post(0, [this, token] {
            if (!token.cancelled()) show_offline();
        });
        const bool ran = control->disable(cutting, token);
        if (token.cancelled()) return;
        std::vector<std::string> still_up = active_adapter_names(control->detect(token));
        // Adapters can take a moment to go down: up to DISABLE_RECHECKS detections
        // DISABLE_RECHECK_SECONDS apart, at most 12 × 0.25 = 3 s of sleep, skipped entirely when
        // the run failed.
        for (int i = 0; ran && i < DISABLE_RECHECKS && !still_up.empty() && !token.cancelled(); ++i) {
            sleep(DISABLE_RECHECK_SECONDS, token);
            if (token.cancelled()) return;
            still_up = active_adapter_names(control->detect(token));
        }
        if (token.cancelled()) return;
        // Success needs a completed run and no adapter still up; the ones still up are passed on.
        const bool success = ran && still_up.empty();
        post(0, [this, token, success, previous_state, still_up] {
            if (!token.cancelled()) complete_internet_action(success, false, previous_state, still_up);
        });
    });
    if (!started) complete_internet_action(false, false, previous_state, {});
}

void InternetSwitch::enable_internet(bool previous_state) {
    if (cannot_switch(previous_state)) return;
    // Without settings there is nothing to bring back.
    const std::vector<std::string> names =
        settings ? stored_adapter_names(settings->get(ADAPTERS_KEY)) : std::vector<std::string>{};
    // Nothing remembered: the switch goes back with an information box rather than an error.
    if (names.empty()) {
        restore_with_info(previous_state, t(lang(), "enable_internet_title"),
                          format_text(t(lang(), "no_saved_adapter"), {{"app", APP_NAME}}));
        return;
    }
    if (metrics) metrics->set_network_level(0);
    if (hooks.redraw) hooks.redraw();

    AdapterControl* control = adapters;
    SystemMetrics* figures = metrics;
    auto post = hooks.post;
    auto sleep = hooks.sleep;
    const CancelToken token = closing;
    const bool started = hooks.start_worker && post && hooks.start_worker([=, this] {
        const bool ran = control->enable(names, token);
        if (token.cancelled()) return;
        std::vector<std::string> up;
        // Detects up to ENABLE_CHECKS times, ENABLE_CHECK_SECONDS apart, and stops at the first
        // detection that finds an adapter up; there is no sleep after the last one, so at most 15
        // × 0.5 = 7.5 s of waiting.
        for (int i = 0; ran && i < ENABLE_CHECKS; ++i) {
            up = active_adapter_names(control->detect(token));
            if (token.cancelled()) return;
            if (!up.empty() || i + 1 == ENABLE_CHECKS) break;
            sleep(ENABLE_CHECK_SECONDS, token);
            if (token.cancelled()) return;
        }
        post(0, [this, token, ran, up, previous_state, figures] {
            if (token.cancelled()) return;
            // Found adapters lift the level to at least 1 and keep any higher value; none found
            // sets 0.
            if (figures) figures->set_network_level(up.empty() ? 0.0 : std::max(1.0, figures->network_level()));
            complete_internet_action(ran && !up.empty(), true, previous_state, up);
        });
    });
    if (!started) complete_internet_action(false, true, previous_state, {});
}

void InternetSwitch::complete_internet_action(bool success, bool target_state, bool previous_state,
                                              const std::vector<std::string>& found) {
    internet_action_in_progress = false;
    // Because in-progress is already false, apply_network_status sets the switch from the list;
    // target_state then overrides it. A successful cut passes an empty list, so the metrics go
    // offline.
    if (success) {
        apply_network_status(found);
        internet_switch_online = target_state;
        if (hooks.redraw) hooks.redraw();
        // Only a reconnection schedules the later detections.
        if (target_state) schedule_network_status_burst();
        return;
    }
    internet_switch_online = previous_state;
    // On failure the network status follows the state before the click.
    if (metrics) metrics->set_network_online(previous_state);
    if (hooks.redraw) hooks.redraw();
    if (hooks.error) hooks.error(t(lang(), "network_control"), t(lang(), "internet_action_error"));
}

}  // namespace velmora::metrics
