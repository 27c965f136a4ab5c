// Wall times of the system information side: the fast collection over this
// machine's own source (the home page calls it on the UI thread; goal under
// 20 ms), and one render of the system page with 4 adapters and 8 disks, its
// layout included (goal under 30 ms).
#include "qt_bench_main.h"

#include <QApplication>

#include "core/sysinfo/system_info.h"
#include "os/factory.h"
#include "os/sysinfo_factory.h"
#include "ui/app_fixture.h"
#include "ui/features/system_information.h"
#include "ui/pages/system_page.h"

using namespace velmora;

namespace {

void BM_fetch_system_info_fast(benchmark::State& state) {
    auto env = os::make_environment();
    auto source = os::make_system_info_source(*env);
    std::size_t disks = 0;
    for (auto _ : state) {
        Json map = sysinfo::fetch_system_info_or_error(*source);
        disks = map["Disks"].size();
        benchmark::DoNotOptimize(map);
    }
    state.counters["disks"] = static_cast<double>(disks);
}

Json wide_map() {
    Json map = {{"Computer", "BENCH-PC"},
                {"User", "bench"},
                {"Windows", "Windows 11 Pro"},
                {"Build", "23H2 (22631.3007)"},
                {"Cpu", "AMD Ryzen 9 7950X 16-Core Processor"},
                {"CpuCores", "-"},
                {"CpuThreads", 32},
                {"RamBytes", 68719476736ull},
                {"RamFreeBytes", 34359738368ull},
                {"Manufacturer", "Micro-Star International Co., Ltd."},
                {"Model", "MS-7E12"},
                {"BoardManufacturer", "Micro-Star"},
                {"BoardProduct", "X670E"},
                {"Bios", "1.C0"}};
    Json gpus = Json::array();
    for (int i = 0; i < 4; ++i)
        gpus.push_back({{"Name", "Graphics adapter " + std::to_string(i + 1)}, {"AdapterRAM", 8589934592ull}});
    Json disks = Json::array();
    for (int i = 0; i < 8; ++i) {
        disks.push_back({{"DeviceID", std::string(1, static_cast<char>('C' + i)) + ":"},
                         {"Size", 1000204886016ull},
                         {"FreeSpace", 100020488601ull * (i + 1)},
                         {"VolumeName", "Volume " + std::to_string(i + 1)}});
    }
    map["Gpu"] = gpus;
    map["Disks"] = disks;
    return map;
}

void BM_render_system_page(benchmark::State& state) {
    testing::AppFixture fixture;
    auto app = fixture.make();
    const Json map = wide_map();
    // A map on hand: showing the page starts no collection.
    app->system_information->system_info_data = map;
    app->resize(1280, 800);
    app->show();
    app->show_page("systeme");
    QCoreApplication::processEvents();
    auto& page = testing::page_of<ui::SystemPage>(*app, "systeme");
    for (auto _ : state) {
        page.render_system_info(map);
        // The layout gives the tiles their sizes, which draws them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    state.counters["tiles"] =
        static_cast<double>(page.summary_tiles.size() + page.gpu_tiles.size() + page.disk_tiles.size());
}

}  // namespace

BENCHMARK(BM_fetch_system_info_fast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_system_page)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return run_qt_benchmarks(argc, argv);
}
