// The network devices tool's two actions from the command line, timed, for
// bench/lan_scan_bench.sh (run inside the namespaces it makes):
//   lan_scan_probe detect            rows of the ARP table and the time taken
//   lan_scan_probe ports IP LIST     the port test of one device and its time
#include <chrono>
#include <cstdio>
#include <cstring>

#include "os/factory.h"
#include "os/lan_scan_factory.h"

using namespace velmora;

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "detect") == 0) {
        auto launcher = os::make_launcher();
        const auto start = std::chrono::steady_clock::now();
        const auto rows = os::make_neighbour_source(*launcher)->read_neighbours({});
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!rows) {
            std::fprintf(stderr, "%s\n", rows.error().text.c_str());
            return 1;
        }
        std::printf("rows %zu time_ms %.3f\n", rows->size(), ms);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "ports") == 0) {
        const auto ports = tools::parse_port_list(argv[3]);
        if (!ports) {
            std::fprintf(stderr, "Liste de ports invalide.\n");
            return 2;
        }
        auto probe = os::make_port_probe();
        const auto start = std::chrono::steady_clock::now();
        const auto results = tools::test_ports(*probe, {argv[2], "", tools::DEVICE_DETECTED}, *ports);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::size_t open = 0;
        for (const auto& r : results) open += r.open;
        std::printf("ports %zu open %zu time_s %.3f\n", results.size(), open, s);
        return 0;
    }
    std::fprintf(stderr, "usage: lan_scan_probe detect | ports IP LIST\n");
    return 2;
}
