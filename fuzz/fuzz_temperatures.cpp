// The JSON of the hardware-monitor and disk temperature scripts.
#include "core/sysinfo/temperatures.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One byte picks which of the two temperature readers gets the rest of the input.
    const auto [choice, text] = fuzz::select(data, size, 2);
    // Each run fills a fresh empty list, so no reading carries over between inputs.
    sysinfo::TemperatureList readings;
    if (choice == 0) {
        sysinfo::parse_hardware_monitor_json(text, readings);
    } else {
        sysinfo::parse_disk_temperature_json(text, readings);
    }
    return 0;
}
