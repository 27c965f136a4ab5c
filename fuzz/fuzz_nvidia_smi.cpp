// nvidia-smi's CSV lines: the utilisation query and the name and temperature query.
#include "core/metrics/gpu_load.h"
#include "core/sysinfo/temperatures.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    if (const auto load = metrics::parse_nvidia_smi_utilisation(text)) {
        fuzz::require(*load >= 0 && *load <= 100, "GPU utilisation is a percentage");
    }
    sysinfo::TemperatureList readings;
    sysinfo::parse_nvidia_smi_csv(text, readings);
    return 0;
}
