// The IP configuration of Windows: Win32_NetworkAdapterConfiguration through PowerShell.
#include "os/ip_config_factory.h"

namespace velmora::os {

std::unique_ptr<network::IpConfigSource> make_ip_config_source(Launcher& launcher) {
    return std::make_unique<network::PowerShellIpConfigSource>(launcher);
}

}  // namespace velmora::os
