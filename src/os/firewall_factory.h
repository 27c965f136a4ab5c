#pragma once

#include <memory>

#include "core/network/firewall.h"

namespace velmora {
class Launcher;
}

namespace velmora::os {

// The firewall rules of this build's platform: the Windows Firewall policy read
// by a hidden PowerShell on Windows; none elsewhere (the source says it is not
// available and reads nothing). `launcher` must outlive the source.
std::unique_ptr<network::FirewallRuleSource> make_firewall_rule_source(Launcher& launcher);

}  // namespace velmora::os
