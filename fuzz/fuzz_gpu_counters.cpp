// The JSON of the per-process GPU engine counters.
#include "core/processes/process_metrics.h"
#include "fuzz_input.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)processes::parse_gpu_engines(fuzz::as_text(data, size));
    return 0;
}
