#pragma once

#include <filesystem>
#include <memory>

#include "core/app/launcher.h"
#include "core/tools/lan_scan.h"

namespace velmora::os {

// The neighbours this system knows: `arp -a` through `launcher` on Windows (which
// must outlive the source), /proc/net/arp on Linux.
std::unique_ptr<tools::NeighbourSource> make_neighbour_source(Launcher& launcher);
// Outgoing TCP connection tests of this platform.
std::unique_ptr<tools::PortProbe> make_port_probe();

#ifndef _WIN32
// The Linux source over another ARP table file (tests).
std::unique_ptr<tools::NeighbourSource> make_proc_arp_source(std::filesystem::path file);
#endif

}  // namespace velmora::os
