/*
 * Builds the Windows rule source, which reads firewall rules through the given launcher.
 */
#include "os/firewall_factory.h"

namespace velmora::os {

std::unique_ptr<network::FirewallRuleSource> make_firewall_rule_source(Launcher& launcher) {
    return std::make_unique<network::PowerShellFirewallRuleSource>(launcher);
}

}  // namespace velmora::os
