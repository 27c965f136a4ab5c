// CPU cost of one process sample on Windows, in microseconds per process: the
// sampler over the system-wide listing (paths asked once per process), the
// listing alone, and for comparison the route that opens every process for its
// times, memory, I/O and path on each sample. Plain program, no pass/fail:
// run it on Windows or with bench/win_process_sample.sh under Wine.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "core/processes/process_metrics.h"
#include "os/process_table_factory.h"
#include "os/win/unique_handle.h"

using namespace velmora;

namespace {

constexpr int SAMPLES = 200;

// User + kernel time of this process, in seconds.
double cpu_seconds() {
    FILETIME created{}, exited{}, kernel{}, user{};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

struct Figure {
    double us_per_process = 0;
    std::size_t processes = 0;
};

// Runs `once` (which answers the processes it covered) SAMPLES times.
template <typename Once>
Figure measure(Once once) {
    std::size_t covered = 0, last = 0;
    const double start = cpu_seconds();
    for (int i = 0; i < SAMPLES; ++i) {
        last = once();
        covered += last;
    }
    const double spent = cpu_seconds() - start;
    return {covered ? spent / static_cast<double>(covered) * 1e6 : 0.0, last};
}

// Every process opened on each sample, the way a Toolhelp listing needs it.
std::size_t open_every_process() {
    os::win::Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::size_t n = 0;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
        ++n;
        os::win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process) continue;
        FILETIME a{}, b{}, c{}, d{};
        ::GetProcessTimes(process.get(), &a, &b, &c, &d);
        PROCESS_MEMORY_COUNTERS memory{};
        memory.cb = sizeof memory;
        ::GetProcessMemoryInfo(process.get(), &memory, sizeof memory);
        IO_COUNTERS io{};
        ::GetProcessIoCounters(process.get(), &io);
        wchar_t path[MAX_PATH];
        DWORD length = MAX_PATH;
        ::QueryFullProcessImageNameW(process.get(), 0, path, &length);
    }
    return n;
}

}  // namespace

int main() {
    auto table = os::make_process_table();
    processes::ProcessSampler sampler(*table, [] {});
    const double before_first = cpu_seconds();
    const std::size_t first_rows = sampler.sample().value_or(std::vector<processes::SampleRow>{}).size();
    const double first = cpu_seconds() - before_first;

    const Figure sample =
        measure([&] { return sampler.sample().value_or(std::vector<processes::SampleRow>{}).size(); });
    const Figure listing =
        measure([&] { return table->enumerate().value_or(std::vector<processes::ProcessEntry>{}).size(); });
    const Figure opening = measure(open_every_process);

    std::printf("CPU per process per sample on Windows, %d samples, pauses excluded\n", SAMPLES);
    std::printf("  %-36s %8.2f us  (%zu processes; first sample %.1f us)\n", "sample, system-wide listing",
                sample.us_per_process, sample.processes,
                first_rows ? first / static_cast<double>(first_rows) * 1e6 : 0.0);
    std::printf("  %-36s %8.2f us  (%zu processes)\n", "listing alone", listing.us_per_process, listing.processes);
    std::printf("  %-36s %8.2f us  (%zu processes)\n", "opening every process (comparison)", opening.us_per_process,
                opening.processes);
    return 0;
}
