// The Linux /proc and /sys texts the metrics and the process table read.
#include "core/metrics/proc_parsers.h"
#include "core/processes/proc_pid_parsers.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // There are twelve choices. Cases 0 to 10 are listed, and default takes choice 11.
    const auto [choice, text] = fuzz::select(data, size, 12);
    switch (choice) {
        // Calls whose result is discarded are checked only for not crashing or tripping a
        // sanitizer on any text.
        case 0:
            (void)metrics::parse_proc_stat_cpu(text);
            break;
        case 1: {
            if (const auto memory = metrics::parse_proc_meminfo(text)) {
                // A parsed memory record must keep its load within 0 to 100 and its available
                // physical memory no larger than the total.
                fuzz::require(memory->memory_load <= 100, "memory load is a percentage");
                fuzz::require(memory->avail_phys <= memory->total_phys, "no more memory available than there is");
            }
            break;
        }
        case 2:
            (void)metrics::parse_proc_net_dev(text);
            break;
        case 3:
            (void)metrics::parse_operstate_up(text);
            break;
        case 4:
            (void)metrics::parse_link_speed_bits(text);
            break;
        case 5:
            (void)metrics::parse_proc_diskstats(text);
            break;
        case 6: {
            // GPU busy, when it parses, must lie between 0 and 100 inclusive.
            if (const auto busy = metrics::parse_gpu_busy_percent(text)) {
                fuzz::require(*busy >= 0 && *busy <= 100, "GPU busy is a percentage");
            }
            break;
        }
        case 7:
            (void)processes::parse_proc_pid_stat(text);
            break;
        case 8:
            (void)processes::parse_proc_pid_io(text);
            break;
        case 9:
            (void)processes::parse_boot_time(text);
            break;
        // The socket table reader runs with its flag true here and false in the default case, so
        // both paths see every input.
        case 10:
            (void)processes::parse_proc_net_sockets(text, true);
            break;
        default:
            (void)processes::parse_proc_net_sockets(text, false);
            break;
    }
    return 0;
}
