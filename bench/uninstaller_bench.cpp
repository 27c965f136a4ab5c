// The uninstaller's inventory: the Windows walk over 1,000 uninstall entries
// (both hives and views) with 200 Store packages and stub icons, against the
// 50 ms goal; and the real read-only inventory of this Linux machine (desktop
// entries, icons decoded through QImage, two dpkg-query runs), in wall time.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>

#include "core/app/platform.h"
#include "core/registry/memory_registry.h"
#include "core/uninstaller/inventory.h"
#include "core/uninstaller/xdg_programs.h"
#include "os/factory.h"
#include "testing/fake_environment.h"
#include "testing/fake_image_codec.h"
#include "testing/fake_launcher.h"
#include "ui/base/qt_image_codec.h"

using namespace velmora;
using namespace velmora::uninstaller;

namespace {

// Entries are spread over three hive/view places by i % 3: 334, 333 and 333.
constexpr int ENTRIES = 1000;
constexpr int PACKAGES = 200;

// Every icon inside a file is the same small image, found at once.
class StubIcons : public NativeIconSource {
public:
    // Ignores the path and index and returns a fresh ICON_SIZE square of RGBA bytes (4 per pixel),
    // each set to 200.
    std::optional<RgbaImage> extract(const std::filesystem::path&, int) const override {
        return RgbaImage{ICON_SIZE, ICON_SIZE, std::vector<std::uint8_t>(ICON_SIZE * ICON_SIZE * 4, 200)};
    }
};

class StubManifests : public AppxManifestReader {
public:
    // No package yields any logo.
    std::optional<std::vector<std::string>> logos(const std::filesystem::path&) const override { return std::nullopt; }
};

// Built before WindowsPrograms, which receives its members, and kept alive for the whole
// benchmark.
struct WindowsMachine {
    velmora::testing::TempDir dir;
    MemoryRegistry registry;
    velmora::testing::ScriptedLauncher launcher;
    velmora::testing::FakeEnvironment env;
    velmora::testing::FakeImageCodec codec;
    StubIcons icons;
    StubManifests manifests;

    WindowsMachine() {
        // Creates a real file behind DisplayIcon; the ",0" suffix gives the icon index within that
        // file.
        velmora::testing::write_text(dir / "tool.exe", "MZ");
        const std::string icon = path_to_utf8(dir / "tool.exe") + ",0";
        const std::pair<RegistryHive, RegistryView> places[] = {{RegistryHive::current_user, RegistryView::view_64},
                                                                {RegistryHive::local_machine, RegistryView::view_64},
                                                                {RegistryHive::local_machine, RegistryView::view_32}};
        for (int i = 0; i < ENTRIES; ++i) {
            const auto& [hive, view] = places[i % 3];
            // The subkey is braced and six digits long, e.g. i = 5 gives {100005}; display names
            // count down from "Program 1000", and publishers repeat every 40 entries.
            const std::string key = std::string(UNINSTALL) + "\\{" + std::to_string(100000 + i) + "}";
            auto set = [&](const char* name, RegistryValue value) { registry.set(hive, key, name, value, view); };
            set("DisplayName", RegistryValue::string("Program " + std::to_string(ENTRIES - i)));
            set("DisplayVersion", RegistryValue::string("1." + std::to_string(i)));
            set("Publisher", RegistryValue::string("Maker " + std::to_string(i % 40)));
            set("UninstallString", RegistryValue::string("MsiExec.exe /X{" + std::to_string(i) + "}"));
            set("InstallLocation", RegistryValue::string("C:\\Program Files\\P" + std::to_string(i)));
            set("DisplayIcon", RegistryValue::string(icon));
            set("EstimatedSize", RegistryValue::dword(static_cast<std::uint32_t>(i)));
        }
        // A JSON array of 200 packages; the scripted launcher answers every command with it by
        // default.
        std::string json = "[";
        for (int i = 0; i < PACKAGES; ++i) {
            if (i) json += ",";
            json += R"({"Name":"Maker.App)" + std::to_string(i) + R"(","Version":"1.0.0.0","Publisher":"CN=Maker",)" +
                    R"("PackageFullName":"Maker.App)" + std::to_string(i) +
                    R"(_1.0.0.0_x64__abc","InstallLocation":"C:\\WindowsApps\\)" + std::to_string(i) + R"("})";
        }
        json += "]";
        launcher.set_default({0, json, ""});
    }
};

void BM_WindowsInventory(benchmark::State& state) {
    WindowsMachine machine;
    WindowsPrograms programs(
        {machine.registry, machine.launcher, machine.env, &machine.codec, &machine.icons, &machine.manifests, {}});
    std::size_t count = 0;
    for (auto _ : state) {
        // Each iteration takes a whole inventory; count keeps the size from the last one.
        auto records = programs.inventory({});
        count = records.size();
        benchmark::DoNotOptimize(records);
    }
    state.counters["records"] = static_cast<double>(count);
    state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_WindowsInventory)->Unit(benchmark::kMillisecond);

// Reads the real machine, so the record and icon counts depend on what is installed.
void BM_LinuxInventory(benchmark::State& state) {
    auto launcher = os::make_launcher();
    auto env = os::make_environment();
    ui::QtImageCodec codec;
    XdgPrograms programs(*env, *launcher, &codec);
    std::size_t count = 0, icons = 0;
    for (auto _ : state) {
        auto records = programs.inventory({});
        count = records.size();
        icons = 0;
        for (const auto& r : records) icons += r.icon_png.has_value();
    }
    state.counters["records"] = static_cast<double>(count);
    state.counters["with_icon"] = static_cast<double>(icons);
}
// Fixed at five iterations and timed in real time, because the dpkg-query runs happen in child
// processes rather than in this process.
BENCHMARK(BM_LinuxInventory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

// Unlike run_qt_benchmarks, this forces the offscreen platform even when one is already set, and a
// QGuiApplication is enough because no widgets are drawn.
int main(int argc, char** argv) {
    // QImage's SVG and XPM readers are plug-ins, found through the application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
