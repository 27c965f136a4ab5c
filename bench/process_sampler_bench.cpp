// CPU cost of one process sample on this machine, without the 1 ms pause the
// sampler takes before each process. After the benchmark table it prints the
// figure to read, the CPU microseconds per process per sample, next to the
// psutil-based sampler this replaces (about 85 us per process) and the goal
// (under 10 us).
//
// CPU time is the whole process's (user + system), so the kernel's work for the
// /proc reads and the socket dumps is in it. The first sample, which fills the
// table's caches, is measured apart.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <string>

#include "core/processes/process_metrics.h"
#include "os/process_table_factory.h"
#include "os/unique_fd_linux.h"

using namespace velmora;

namespace {

constexpr double REFERENCE_US = 85.0;
constexpr double GOAL_US = 10.0;

double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figure {
    double us_per_process = 0;
    double first_sample_us_per_process = 0;
    double processes = 0;
};
// Per benchmark, the figures of its last (longest) run.
std::map<std::string, Figure> figures;

// A loopback TCP connection held open for the benchmark's life. With an
// established connection on the machine the socket read has to walk the
// kernel's table of established connections, which a machine with only
// listeners is spared.
struct LoopbackConnection {
    os::UniqueFd listener, client, served;
    LoopbackConnection() {
        listener.reset(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener.get(), 1) != 0 ||
            ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        client.reset(::socket(AF_INET, SOCK_STREAM, 0));
        if (::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        served.reset(::accept(listener.get(), nullptr, nullptr));
    }
};

void sample_all(benchmark::State& state, const char* name) {
    auto table = os::make_process_table();
    processes::ProcessSampler sampler(*table, [] {});
    const double before_first = cpu_seconds();
    std::size_t rows = sampler.sample().value().size();  // the first sample has no rates and fills the caches
    const double first = cpu_seconds() - before_first;
    double spent = 0;
    std::size_t processes_sampled = 0;
    for (auto _ : state) {
        const double start = cpu_seconds();
        auto sampled = sampler.sample().value();
        spent += cpu_seconds() - start;
        rows = sampled.size();
        processes_sampled += rows;
        benchmark::DoNotOptimize(sampled);
    }
    state.counters["processes"] = static_cast<double>(rows);
    const double per_process = processes_sampled ? spent / static_cast<double>(processes_sampled) * 1e6 : 0;
    state.counters["cpu_us_per_process"] = per_process;
    Figure& figure = figures[name];
    figure.us_per_process = per_process;
    figure.first_sample_us_per_process = rows ? first / static_cast<double>(rows) * 1e6 : 0;
    figure.processes = static_cast<double>(rows);
}

}  // namespace

static void BM_SampleAllProcesses(benchmark::State& state) { sample_all(state, "sample, this machine as it is"); }
BENCHMARK(BM_SampleAllProcesses)->Unit(benchmark::kMillisecond);

static void BM_SampleWithAnOpenConnection(benchmark::State& state) {
    LoopbackConnection connection;
    if (!connection.served) {
        state.SkipWithError("no loopback connection");
        return;
    }
    sample_all(state, "sample, one TCP connection open");
}
BENCHMARK(BM_SampleWithAnOpenConnection)->Unit(benchmark::kMillisecond);

// The per-process reads alone, without the socket table, to show what the
// owner lookup adds.
static void BM_ProcessRowsOnly(benchmark::State& state) {
    auto table = os::make_process_table();
    std::size_t rows = 0;
    double spent = 0;
    std::size_t processes_read = 0;
    for (auto _ : state) {
        const double start = cpu_seconds();
        auto entries = table->enumerate();
        rows = 0;
        for (const auto& entry : *entries) {
            auto info = table->info(entry);
            auto io = table->io_counters(entry);
            benchmark::DoNotOptimize(info);
            benchmark::DoNotOptimize(io);
            ++rows;
        }
        spent += cpu_seconds() - start;
        processes_read += rows;
    }
    state.counters["processes"] = static_cast<double>(rows);
    const double per_process = processes_read ? spent / static_cast<double>(processes_read) * 1e6 : 0;
    state.counters["cpu_us_per_process"] = per_process;
    figures["per-process reads only"] = Figure{per_process, 0, static_cast<double>(rows)};
}
BENCHMARK(BM_ProcessRowsOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nCPU per process per sample, 1 ms pauses excluded (reference: psutil-based sampler %.0f us, goal < %.0f us)\n",
                REFERENCE_US, GOAL_US);
    for (const auto& [name, figure] : figures) {
        std::printf("  %-34s %7.2f us  (%.0f processes", name.c_str(), figure.us_per_process, figure.processes);
        if (figure.first_sample_us_per_process > 0)
            std::printf("; first sample %.1f us", figure.first_sample_us_per_process);
        std::printf("; %s the goal)\n", figure.us_per_process < GOAL_US ? "within" : "above");
    }
    return 0;
}
