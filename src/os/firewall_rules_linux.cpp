#include "os/firewall_factory.h"

namespace velmora::os {

// Linux firewalls (nftables, firewalld, ufw) have no per-program rules like the
// ones this page manages, so nothing is read or changed here.
std::unique_ptr<network::FirewallRuleSource> make_firewall_rule_source(Launcher&) {
    return std::make_unique<network::UnavailableFirewallRuleSource>();
}

}  // namespace velmora::os
