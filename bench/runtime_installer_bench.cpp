// What the runtime installer sends to the elevated PowerShell for the whole
// plan of a 64-bit machine (12 packages): the script's length, the length of
// the packed -EncodedCommand parameters against the inline limit, and the time
// to build them (gzip, Base64, UTF-16LE, Base64). The same script sent without
// packing is given for comparison.
#include <benchmark/benchmark.h>

#include "core/app/powershell.h"
#include "core/diagnostic/velmora_windows.h"
#include "testing/fake_environment.h"

using namespace velmora;

namespace {

std::string full_plan_script() {
    velmora::testing::FakeEnvironment env;
    const auto plan = runtime_plan(std::nullopt, std::nullopt, std::string("AMD64"), env);
    const std::string folder = "C:\\Program Files\\Velmora-VC-" + new_guid_hex();
    return runtime_script(plan, folder, folder + "\\report.json");
}

const std::string PARAMETERS_PREFIX = "-NoProfile -NonInteractive -EncodedCommand ";

void BM_PackFullPlan(benchmark::State& state) {
    const std::string script = full_plan_script();
    std::size_t parameters = 0;
    for (auto _ : state) {
        const std::string encoded = encode_command(unpack_command(pack_script(script)));
        parameters = PARAMETERS_PREFIX.size() + encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["script_chars"] = static_cast<double>(script.size());
    state.counters["packed_param_chars"] = static_cast<double>(parameters);
    state.counters["inline_limit"] = static_cast<double>(MAX_INLINE_PARAMETERS);
}
BENCHMARK(BM_PackFullPlan)->Unit(benchmark::kMicrosecond);

void BM_EncodeFullPlanUnpacked(benchmark::State& state) {
    const std::string script = full_plan_script();
    std::size_t parameters = 0;
    for (auto _ : state) {
        const std::string encoded = encode_command(script);
        parameters = PARAMETERS_PREFIX.size() + encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.counters["unpacked_param_chars"] = static_cast<double>(parameters);
}
BENCHMARK(BM_EncodeFullPlanUnpacked)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
