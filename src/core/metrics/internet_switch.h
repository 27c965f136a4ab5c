#pragma once

namespace velmora::metrics {

// The state of the home page's Internet switch, kept across page rebuilds. Until
// adapter switching is wired in, nothing can change the connection: can_switch()
// is false and the card puts the switch back after a click.
class InternetSwitch {
public:
    // The state the switch shows.
    bool internet_switch_online = false;
    // A disable or enable is running; the switch ignores clicks meanwhile.
    bool internet_action_in_progress = false;

    // Whether a click can cut or restore the connection on this machine.
    bool can_switch() const { return false; }
    // The first detection of the adapters' state after start.
    void refresh_network_status_async() {}
    // The switch's two actions, given the state before the click.
    void disable_internet(bool previous_state) { (void)previous_state; }
    void enable_internet(bool previous_state) { (void)previous_state; }
};

}  // namespace velmora::metrics
