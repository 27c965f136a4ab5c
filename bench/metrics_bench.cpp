// Cost of the machine-wide load sampling on this machine's real counters: one
// processor and memory sample (the UI tick's share) and one native sampler
// cycle (network, disk and GPU).
#include <benchmark/benchmark.h>

#include "core/metrics/system_metrics.h"
#include "os/factory.h"
#include "os/metrics_factory.h"

using namespace velmora;

static void BM_processor_and_memory_sample(benchmark::State& state) {
    metrics::SystemMetrics metrics(os::make_native_counters());
    for (auto _ : state) {
        benchmark::DoNotOptimize(metrics.get_cpu_percent());
        metrics.update_memory_meter();
    }
}
BENCHMARK(BM_processor_and_memory_sample);

static void BM_sampler_cycle(benchmark::State& state) {
    auto launcher = os::make_launcher();
    // The sampler thread is never started: the cycle runs here, as the thread would run it.
    metrics::SystemMetrics metrics(os::make_native_counters(), os::make_gpu_load_source(*launcher));
    metrics._sample_native_dashboard_metrics();  // opens the disk query once, as the first cycle does
    for (auto _ : state) metrics._sample_native_dashboard_metrics();
    state.counters["network_level"] = metrics.network_level();
    state.counters["disk_level"] = metrics.disk_level();
}
BENCHMARK(BM_sampler_cycle)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
