// The neighbours of the Windows ARP cache, as `arp -a` prints them.
#include "os/lan_scan_factory.h"

namespace velmora::os {

std::unique_ptr<tools::NeighbourSource> make_neighbour_source(Launcher& launcher) {
    return std::make_unique<tools::ArpCommandSource>(launcher);
}

}  // namespace velmora::os
