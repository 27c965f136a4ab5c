// The PDF tools' engine next to the qpdf command on the same generated documents:
// median wall time, peak resident memory and output size of each operation.
//
//   pdf_tools_compare generate DIR          writes the inputs
//   pdf_tools_compare compare DIR QPDF N    runs each operation N times both ways
//   pdf_tools_compare run OP OUT IN... [PAGES]  one operation through the engine (a child of compare)
//
// Each run is a child process, so that its peak memory (wait4's ru_maxrss) is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/pdf_tools.h"
#include "pdf/engine_factory.h"
#include "pdf/pdf_fixtures.h"

namespace fs = std::filesystem;
namespace fx = velmora::testing::pdf;
using namespace velmora::tools;

namespace {

// One run of a child: wall and CPU seconds, peak resident memory in kilobytes as Linux's wait4
// reports it, output size, and whether the run succeeded.
struct Sample {
    double seconds = 0;
    double cpu = 0;  // user + system
    long peak_kb = 0;
    std::uintmax_t size = 0;
    bool ok = false;
};

// Forks, execs argv[0] with the arguments, and waits with wait4 to collect the child's resource
// usage; the wall time includes the fork. The output is removed first, so a file left by an
// earlier run cannot pass as this run's result.
Sample run_child(const std::vector<std::string>& argv, const fs::path& output) {
    fs::remove(output);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(args[0], args.data());
        // Reached only if execv fails. _exit skips the stdio buffers and atexit handlers copied
        // from the parent, and 127 marks a failed start.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    Sample s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.peak_kb = usage.ru_maxrss;
    const auto secs = [](const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1e6; };
    s.cpu = secs(usage.ru_utime) + secs(usage.ru_stime);
    // A run counts only if it exited normally with status 0 and the output file exists.
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::exists(output);
    if (s.ok) s.size = fs::file_size(output);
    return s;
}

// Wall time and CPU time are each the median of their own sorted list. With 4 samples, index 4 / 2
// = 2 takes the upper of the two middle values. Size comes from the wall-time median run, peak
// memory is the highest of all runs, and ok holds only if every run succeeded.
Sample median(std::vector<Sample> samples) {
    std::vector<double> cpu;
    for (const Sample& s : samples) cpu.push_back(s.cpu);
    std::sort(cpu.begin(), cpu.end());
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    Sample m = samples[samples.size() / 2];
    m.cpu = cpu[cpu.size() / 2];
    for (const Sample& s : samples) {
        m.peak_kb = std::max(m.peak_kb, s.peak_kb);
        m.ok = m.ok && s.ok;
    }
    return m;
}

// 0-based pages as qpdf's page ranges ("1,3,7-10000").
std::string ranges(const std::vector<int>& pages) {
    std::string out;
    // j extends over a run of consecutive pages, which becomes one range: {0,1,2,4,7,8} gives
    // "1-3,5,8-9".
    for (std::size_t i = 0; i < pages.size();) {
        std::size_t j = i;
        while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(pages[i] + 1);
        if (j > i) out += "-" + std::to_string(pages[j] + 1);
        i = j + 1;
    }
    return out;
}

// Writes the four inputs with the fixture generator and prints each one's size in MB.
int generate(const fs::path& dir) {
    fs::create_directories(dir);
    // About 1 KB of uncompressed drawing per page: 10 000 pages make 9.9 MB.
    fx::write_bytes(dir / "big.pdf", fx::raw_pdf({.pages = 10000, .filler = 700}));
    // Two 5,000-page halves for the merge, told apart by their tag.
    fx::write_bytes(dir / "a.pdf", fx::raw_pdf({.pages = 5000, .tag = "A", .filler = 700}));
    fx::write_bytes(dir / "b.pdf", fx::raw_pdf({.pages = 5000, .tag = "B", .filler = 700}));
    // 200 pages with 3 content streams each, for the compress case that qpdf runs with
    // --coalesce-contents.
    fx::write_bytes(dir / "streams.pdf", fx::raw_pdf({.pages = 200, .streams_per_page = 3, .filler = 700}));
    for (const char* name : {"big.pdf", "a.pdf", "b.pdf", "streams.pdf"}) {
        std::printf("%-12s %8.2f MB\n", name, fs::file_size(dir / name) / 1e6);
    }
    return 0;
}

// One operation as the window runs it: the page count first where pages are asked
// for, then the write.
int run(int argc, char** argv) {
    // argv[4] is the first input. For merge, argv[5] is the second input; for extract and delete,
    // it is the page string.
    const std::string op = argv[2], out = argv[3];
    auto engine = velmora::pdf::make_pdf_engine();
    std::optional<PdfPlan> plan;
    if (op == "merge") {
        plan = plan_merge({argv[4], argv[5]});
    } else if (op == "compress") {
        plan = plan_compress({argv[4]});
    } else if (argc > 5) {
        const auto count = engine->page_count(argv[4]);
        if (!count.pages) return 2;
        plan = op == "extract" ? plan_extract({argv[4]}, argv[5], *count.pages)
                               : plan_delete({argv[4]}, argv[5], *count.pages);
    }
    // An unknown operation, or extract or delete without a page string, leaves plan empty and
    // exits with 2.
    if (!plan) return 2;
    const PdfWriteResult result = engine->write(plan->sources, out, plan->compress);
    if (!result.ok()) std::fprintf(stderr, "%s\n", result.error.c_str());
    // 0 on success and 1 on a failed write; run_child treats any non-zero exit as a failed run.
    return result.ok() ? 0 : 1;
}

int compare(const fs::path& dir, const std::string& qpdf, int runs) {
    // The engine side re-runs this same binary with "run", so the binary's own path is read from
    // /proc.
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string big = (dir / "big.pdf").string(), a = (dir / "a.pdf").string(), b = (dir / "b.pdf").string(),
                      streams = (dir / "streams.pdf").string();
    const std::string ours = (dir / "ours.pdf").string(), theirs = (dir / "qpdf.pdf").string();
    // qpdf is given the pages to keep rather than the pages to delete, built from the first source
    // of plan_delete's plan.
    const std::string kept = ranges(plan_delete({big}, "2,4-6", 10000)->sources.front().pages);
    // Each row pairs the engine's command line with a qpdf command doing the same work. Both write
    // to fixed output paths that run_child clears before every run.
    struct Row {
        const char* name;
        std::vector<std::string> engine, command;
    } rows[] = {
        {"merge 2 x 5 000 pages", {self, "run", "merge", ours, a, b}, {qpdf, "--empty", "--pages", a, b, "--", theirs}},
        {"extract 1-3,5,8 of 10 000",
         {self, "run", "extract", ours, big, "1-3,5,8"},
         {qpdf, "--empty", "--pages", big, "1-3,5,8", "--", theirs}},
        {"delete 2,4-6 of 10 000",
         {self, "run", "delete", ours, big, "2,4-6"},
         {qpdf, "--empty", "--pages", big, kept, "--", theirs}},
        {"compress 200 x 3 streams",
         {self, "run", "compress", ours, streams},
         {qpdf, "--coalesce-contents", "--compress-streams=y", streams, theirs}},
        {"compress 10 000 pages",
         {self, "run", "compress", ours, big},
         {qpdf, "--coalesce-contents", "--compress-streams=y", big, theirs}},
    };
    std::printf("%d runs each; median wall time and CPU time (user + system), highest peak memory, output size\n",
                runs);
    std::printf("%-27s | %8s %7s %8s %8s | %8s %7s %8s %8s | %6s %6s %6s\n", "operation", "velmora", "cpu", "peak MB",
                "size MB", "qpdf", "cpu", "peak MB", "size MB", "time", "cpu", "size");
    for (const Row& row : rows) {
        std::vector<Sample> mine, reference;
        for (int i = 0; i < runs; ++i) {
            // Interleaved, so that a busy moment of the machine hits both sides.
            mine.push_back(run_child(row.engine, ours));
            reference.push_back(run_child(row.command, theirs));
        }
        // A ratio above 1 means the engine was slower or wrote more. A zero CPU time or size on
        // the qpdf side prints 0 instead of dividing.
        const Sample m = median(mine), r = median(reference);
        std::printf("%-27s | %7.2fs %6.2fs %8.1f %8.2f | %7.2fs %6.2fs %8.1f %8.2f | %5.2fx %5.2fx %5.2fx%s\n",
                    row.name, m.seconds, m.cpu, m.peak_kb / 1024.0, m.size / 1e6, r.seconds, r.cpu, r.peak_kb / 1024.0,
                    r.size / 1e6, m.seconds / r.seconds, r.cpu > 0 ? m.cpu / r.cpu : 0.0,
                    r.size ? double(m.size) / r.size : 0.0, m.ok && r.ok ? "" : "  (a run failed)");
    }
    std::printf("goal: time <= 1.10x, size <= 1.01x (on a busy machine the CPU ratio is the steadier one)\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // generate needs DIR; run needs OP, OUT and an input; compare needs DIR, QPDF and RUNS.
    // Anything else prints the usage line and exits with 2.
    if (argc >= 3 && std::strcmp(argv[1], "generate") == 0) return generate(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "run") == 0) return run(argc, argv);
    if (argc >= 5 && std::strcmp(argv[1], "compare") == 0) return compare(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "usage: pdf_tools_compare generate DIR | compare DIR QPDF RUNS\n");
    return 2;
}
