// The neighbours of the kernel's ARP table, /proc/net/arp.
#include <fstream>
#include <sstream>

#include "os/lan_scan_factory.h"

namespace velmora::os {

namespace {

class ProcArpSource : public tools::NeighbourSource {
public:
    explicit ProcArpSource(std::filesystem::path file) : file(std::move(file)) {}

    // Reads the whole file into memory and hands the text to parse_proc_net_arp. A file that
    // cannot be opened gives not_found, and a read error gives os_error. The cancel token is not
    // consulted.
    Result<std::vector<tools::DeviceRow>> read_neighbours(const CancelToken&) override {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Error{ErrorKind::not_found, "Impossible de lire " + file.string() + "."};
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) return Error{ErrorKind::os_error, "Lecture de " + file.string() + " impossible."};
        return tools::parse_proc_net_arp(text.str());
    }

private:
    std::filesystem::path file;
};

}  // namespace

// Any file path can be given here; make_neighbour_source passes /proc/net/arp and does not use its
// launcher.
std::unique_ptr<tools::NeighbourSource> make_proc_arp_source(std::filesystem::path file) {
    return std::make_unique<ProcArpSource>(std::move(file));
}

std::unique_ptr<tools::NeighbourSource> make_neighbour_source(Launcher&) {
    return make_proc_arp_source("/proc/net/arp");
}

}  // namespace velmora::os
