// The cleanup's analysis and clean on a generated Chrome-like tree of 100,000
// files (three profiles, four folder levels below each cache), beside `du -sb`
// and `find -type f -delete` on the same warm tree. Prints figures only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/tools/browser_cleanup.h"
#include "os/file_access_factory.h"
#include "os/process_table_factory.h"
#include "testing/fake_environment.h"

namespace fs = std::filesystem;
using namespace velmora;
using namespace velmora::tools;

namespace {

// Each profile gets FANOUT³ = 1,000 leaf folders of 33 files, so 3 × 1,000 × 33 = 99,000 cache
// files, the count that generate returns.
constexpr int PROFILES = 3, FANOUT = 10, FILES_PER_FOLDER = 33;  // 3 × 10³ folders × 33 ≈ 100,000 files

// Seconds from start to now on the monotonic clock, so a change of the system clock during a run
// cannot skew the figure.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a shell command and returns its wall time (the paths here are our own
// generated folder names, quoted).
double timed_command(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    // A non-zero status is only reported: the elapsed time is still returned and goes into the
    // comparison.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(start);
}

// Builds root/<profile>/Cache/Cache_Data/a/b/c for every a, b and c in 0..9 and fills each leaf,
// counting only the cache files; the History file is not in the count.
std::size_t generate(const fs::path& root) {
    const char* profiles[PROFILES] = {"Default", "Profile 1", "Profile 2"};
    std::size_t count = 0;
    for (const char* profile : profiles) {
        for (int a = 0; a < FANOUT; ++a)
            for (int b = 0; b < FANOUT; ++b)
                for (int c = 0; c < FANOUT; ++c) {
                    const fs::path folder = root / profile / "Cache" / "Cache_Data" / std::to_string(a) /
                                            std::to_string(b) / std::to_string(c);
                    fs::create_directories(folder);
                    for (int f = 0; f < FILES_PER_FOLDER; ++f) {
                        std::ofstream out(folder / ("f_" + std::to_string(f)), std::ios::binary);
                        // File f holds (f × 37) mod 200 bytes: f = 0 is empty, f = 6 gives 222 mod
                        // 200 = 22 bytes, and f = 32 gives 184, so sizes spread over 0..199.
                        out << std::string(static_cast<std::size_t>((f * 37) % 200), 'x');
                        ++count;
                    }
                }
        // One small file beside each profile's Cache folder, so the profile holds more than cache
        // data.
        std::ofstream(root / profile / "History") << "h";
    }
    return count;
}

}  // namespace

int main() {
    velmora::testing::TempDir dir;
    const fs::path tree = dir / "google-chrome";
    const fs::path copy = dir / "copy";
    std::printf("generating in %s ...\n", tree.c_str());
    const std::size_t count = generate(tree);
    std::printf("files: %zu\n", count);

    auto files = os::make_file_access();
    // Single quotes keep a space in the temporary directory's path inside one shell argument.
    const std::string quoted_tree = "'" + tree.string() + "'";
    timed_command("du -sb " + quoted_tree + " > /dev/null");  // warms the cache
    // Both start high, so the first std::min takes the first run's figure; after three runs each
    // holds the fastest of three.
    double du = 1e9, analysis = 1e9;
    std::vector<AnalysisRow> rows;
    // du and analyze alternate within each run, so both see the same state of the page cache.
    for (int run = 0; run < 3; ++run) {
        du = std::min(du, timed_command("du -sb " + quoted_tree + " > /dev/null"));
        const auto start = std::chrono::steady_clock::now();
        // rows keeps the last run's result, which the file count and the clean step below use.
        rows = analyze(*files, {{"Chrome", tree, {}}});
        analysis = std::min(analysis, seconds_since(start));
    }
    std::size_t listed = 0;
    for (const AnalysisRow& row : rows) listed += row.files.size();
    // A ratio above 1 means analyze was slower than du -sb; for example 0.30 s against 0.20 s
    // prints 1.50.
    std::printf("analyze: %.3f s for %zu rows, %zu files | du -sb: %.3f s | ratio %.2f\n", analysis, rows.size(),
                listed, du, analysis / du);

    // find deletes a copy while clean works on the original tree, so both start from the same
    // files; cp -a keeps modes and times.
    timed_command("cp -a " + quoted_tree + " '" + copy.string() + "'");
    // find runs once, not best of three, because its deletion cannot be repeated on the same copy.
    const double find = timed_command("find '" + copy.string() + "' -type f -delete");
    auto processes = os::make_process_table();
    const auto start = std::chrono::steady_clock::now();
    // clean runs once, on the rows of the last analysis, with the table from make_process_table;
    // removed and skipped are the counts it reports.
    const CleanResult result = clean({*files, processes.get()}, rows);
    const double cleaning = seconds_since(start);
    std::printf("clean: %.3f s, %zu removed, %zu skipped | find -type f -delete: %.3f s | ratio %.2f\n", cleaning,
                result.removed, result.skipped, find, cleaning / find);
    return 0;
}
