#pragma once

#include <filesystem>
#include <memory>

#include "core/app/launcher.h"
#include "core/network/ip_config.h"

namespace velmora::os {

// The IP configuration of this system: WMI through PowerShell on Windows (the
// launcher must outlive the source), rtnetlink and resolv.conf on Linux.
std::unique_ptr<network::IpConfigSource> make_ip_config_source(Launcher& launcher);

#ifndef _WIN32
// The Linux source with its resolver files elsewhere (tests): `resolv_conf`, and
// `upstream_conf` read when the first names only the local stub resolver.
std::unique_ptr<network::IpConfigSource> make_netlink_ip_config_source(std::filesystem::path resolv_conf,
                                                                       std::filesystem::path upstream_conf);
#endif

}  // namespace velmora::os
