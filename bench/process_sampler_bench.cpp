// CPU cost of one process sample on this machine, without the 1 ms pause the
// sampler takes before each process. The figure to read is cpu_per_process
// (seconds per process); the psutil-based sampler this replaces measured about
// 85 us per process, and the goal is well under 10 us.
#include <benchmark/benchmark.h>

#include "core/processes/process_metrics.h"
#include "os/process_table_factory.h"

using namespace velmora;

static void BM_SampleAllProcesses(benchmark::State& state) {
    auto table = os::make_process_table();
    processes::ProcessSampler sampler(*table, [] {});
    std::size_t rows = sampler.sample().size();  // the first sample has no rates: not measured
    for (auto _ : state) {
        auto sampled = sampler.sample();
        rows = sampled.size();
        benchmark::DoNotOptimize(sampled);
    }
    state.counters["processes"] = static_cast<double>(rows);
    state.counters["cpu_per_process"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleAllProcesses)->Unit(benchmark::kMillisecond);

// The same without the socket table (a sampler of rows only), to show what the
// owner lookup through the fd links costs.
static void BM_ProcessRowsOnly(benchmark::State& state) {
    auto table = os::make_process_table();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto entries = table->enumerate();
        rows = 0;
        for (const auto& entry : *entries) {
            auto info = table->info(entry);
            auto io = table->io_counters(entry);
            benchmark::DoNotOptimize(info);
            benchmark::DoNotOptimize(io);
            ++rows;
        }
    }
    state.counters["processes"] = static_cast<double>(rows);
    state.counters["cpu_per_process"] = benchmark::Counter(
        static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProcessRowsOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
