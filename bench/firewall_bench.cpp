// The firewall page: parse and order of 5,000 rules, the table fill of 5,000
// rows on the real page (goal: under 250 ms), the executable search of a
// generated 20,000-file tree with the platform's link test, and the block
// script with its packing for 1,000 executables.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/app/powershell.h"
#include "core/network/firewall.h"
#include "os/linked.h"
#include "qt_bench_main.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"
#include "ui/pages/firewall_page.h"
#include "ui/shell/halvex_app.h"

using namespace velmora;
using namespace velmora::network;
namespace fs = std::filesystem;

namespace {

// Count of generated rules, also reported as the rules and rows counters.
constexpr int RULES = 5000;

// Rules with mixed shapes. i = 3 is named "Rule 3757 of Système", because 3 × 7919 = 23757 and
// 23757 mod 5000 = 3757. i = 10 is named through firewall_rule_name with true, since 10 is even.
std::vector<FirewallRule> generated_rules() {
    std::vector<FirewallRule> rules;
    for (int i = 0; i < RULES; ++i) {
        // Multiples of 7 get an empty program. The others spread over 300 vendor folders, each
        // with a tool name unique to its index.
        const std::string program = i % 7 == 0 ? ""
                                               : "C:\\Program Files\\Vendor " + std::to_string(i % 300) +
                                                     "\\App\\tool" + std::to_string(i) + ".exe";
        // i = 0 and i = 35 are multiples of both 5 and 7, so firewall_rule_base_name also receives
        // an empty program.
        const std::string name = i % 5 == 0 ? firewall_rule_name(firewall_rule_base_name(program), i % 2 == 0)
                                            : "Rule " + std::to_string((i * 7919) % RULES) + " of Système";
        // Fields in FirewallRule's order: name, direction, action, enabled, profile, program. Odd
        // indices are Inbound, and multiples of 3 are "False".
        rules.push_back({name, i % 2 ? "Inbound" : "Outbound", "Block", i % 3 ? "True" : "False", "7", program});
    }
    return rules;
}

// Serializes the generated rules into the JSON text fed to parse_firewall_rules. An empty program
// is written as null rather than "", so the text carries null values as well as strings.
std::string rules_json() {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& r : generated_rules()) {
        array.push_back({{"name", r.name},
                         {"direction", r.direction},
                         {"action", r.action},
                         {"enabled", r.enabled},
                         {"profile", r.profile},
                         {"program", r.program.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.program)}});
    }
    return array.dump();
}

// Times parsing and default ordering together; the JSON text is built once, outside the timed
// loop.
void BM_parse_and_order_5000(benchmark::State& state) {
    const std::string text = rules_json();
    for (auto _ : state) {
        auto rules = parse_firewall_rules(text);
        firewall_default_order(rules);
        // Keeps the compiler from dropping the parsed vector as unused.
        benchmark::DoNotOptimize(rules.data());
    }
    state.counters["rules"] = RULES;
    state.counters["json_bytes"] = static_cast<double>(text.size());
}

// Rule source that says it is available and reads nothing; the benchmark hands rows to the page
// through apply_firewall_rules instead.
class AvailableSource : public FirewallRuleSource {
public:
    std::vector<FirewallRule> read_firewall_rules(const CancelToken&) override { return {}; }
    bool available() const override { return true; }
};

// Builds the whole app over a scripted launcher, a fake environment and a temporary data folder.
// Each iteration is one apply_firewall_rules call on the "reseau" page plus a processEvents call,
// so work the fill posts to the event loop is counted too.
void BM_table_fill_5000(benchmark::State& state) {
    velmora::testing::ScriptedLauncher launcher;
    velmora::testing::FakeEnvironment environment;
    velmora::testing::TempDir data;
    AvailableSource source;
    ui::AppServices services;
    services.launcher = &launcher;
    services.environment = &environment;
    services.app_data_dir = data.path();
    services.firewall_rules = &source;
    ui::HalvexApp app(services);
    app.resize(1280, 720);
    // The page is built on demand; without it there is nothing to measure, so the benchmark ends
    // with an error.
    if (!app.ensure_page_built("reseau")) {
        state.SkipWithError("no firewall page");
        return;
    }
    auto* page = dynamic_cast<ui::FirewallPage*>(app.page_object("reseau"));
    const auto rules = generated_rules();
    for (auto _ : state) {
        page->apply_firewall_rules(rules);
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = RULES;
    state.SetLabel("goal: under 250 ms per fill");
}

void BM_walk_20000_files(benchmark::State& state) {
    velmora::testing::TempDir dir;
    // 200 folders of 100 files, one in ten an executable, four levels deep.
    int files = 0;
    for (int d = 0; d < 200; ++d) {
        // d % 5 and d % 20 pick the upper levels: d = 37 lands in a2/b17/c37.
        const fs::path folder =
            dir.path() / ("a" + std::to_string(d % 5)) / ("b" + std::to_string(d % 20)) / ("c" + std::to_string(d));
        fs::create_directories(folder);
        for (int f = 0; f < 100; ++f, ++files)
            std::ofstream(folder / ("file" + std::to_string(f) + (f % 10 == 0 ? ".exe" : ".dat")));
    }
    std::size_t found = 0;
    for (auto _ : state) {
        // os::linked is passed as the link test the search applies; only the size of the result is
        // kept.
        found = find_folder_executables(dir.path(), &os::linked).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["files"] = files;
    state.counters["executables"] = static_cast<double>(found);
}

// 1,000 paths in 20 libraries (i / 50 gives 0..19) of 50 games each. The script and its packing
// are timed together, and the sizes come from the last iteration.
void BM_block_script_and_packing_1000(benchmark::State& state) {
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i)
        paths.push_back("C:\\Games\\Library " + std::to_string(i / 50) + "\\Game " + std::to_string(i) + "\\game.exe");
    std::size_t script_size = 0, packed_size = 0;
    for (auto _ : state) {
        const std::string script = firewall_block_script(paths);
        const std::string packed = pack_script(script);
        script_size = script.size();
        packed_size = packed.size();
        benchmark::DoNotOptimize(packed.data());
    }
    state.counters["script_bytes"] = static_cast<double>(script_size);
    state.counters["packed_bytes"] = static_cast<double>(packed_size);
}

}  // namespace

BENCHMARK(BM_parse_and_order_5000)->Unit(benchmark::kMillisecond);
// Fixed at five iterations, since each fill repopulates a real widget table.
BENCHMARK(BM_table_fill_5000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_walk_20000_files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_block_script_and_packing_1000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return run_qt_benchmarks(argc, argv);
}
