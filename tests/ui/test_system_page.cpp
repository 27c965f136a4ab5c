// The system page: tiles from the collected map, the temperature line of the
// latest request, the export of the report, and closing during a collection.
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "app_fixture.h"
#include "core/app/format.h"
#include "core/sysinfo/system_info.h"
#include "ui/features/system_information.h"
#include "ui/pages/disk_tile.h"
#include "ui/pages/process_monitor.h"
#include "ui/pages/system_page.h"
#include "ui/pages/system_tile.h"
#include "ui/shell/application.h"
#include "ui/widgets/scroll_frame.h"

using namespace velmora;
using namespace velmora::ui;
using sysinfo::TemperatureList;
using sysinfo::TemperatureReading;
using velmora::testing::AppFixture;
using velmora::testing::read_text;
using velmora::testing::write_text;

namespace {

// Bytes in one gibibyte (1024³); every memory, adapter and disk size in the fake source is a
// multiple of it.
constexpr std::uint64_t GIB = 1024ull * 1024 * 1024;

// A system information source with values set by the test. It is read by the
// collection workers and, for its own snapshot, by the home page on the UI
// thread; the counting, blocking and failing apply to the workers only.
class FakeSource : public sysinfo::SystemInfoSource {
public:
    // The summary test expects "16.0 Go" and "75% utilisé" from these values, so the second figure
    // is the part not in use: (16 − 4) / 16 = 75% used.
    sysinfo::MemoryInfo memory{16 * GIB, 4 * GIB};
    std::vector<sysinfo::DisplayAdapter> adapters{{"Radeon RX 7800 XT", 16 * GIB}};
    // One disk, with 200 GiB of its 500 GiB free and the label "System", which the page shows as
    // "C: System".
    std::vector<sysinfo::FixedDisk> disks{{"C:", 500 * GIB, 200 * GIB, "System"}};
    std::string failure;           // the error of the collection when set
    // Atomic because the test thread sets it while a collection worker may be reading it.
    std::atomic<int> block_ms{0};  // each collection waits this long first
    // Counted only on worker threads, so the tests can assert exactly how many collections ran;
    // the home page's own snapshot on the UI thread does not add to it.
    std::atomic<int> collections{0};

    // The counter goes up before the sleep. A test that waits for the count to reach a value
    // therefore knows the worker has entered the block. The failure is returned only after the
    // sleep, so a failing collection also honours block_ms.
    Result<std::string> computer_name() override {
        // The first call of each collection.
        if (std::this_thread::get_id() != ui_thread) {
            ++collections;
            if (const int ms = block_ms.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (!failure.empty()) return Error{ErrorKind::os_error, failure};
        }
        // This name appears in the machine tile's detail, in the export's suggested file name and
        // in the report body.
        return std::string(
            "PC de Lé"
            "a");
    }
    Result<std::string> user_name() override { return std::string("lea"); }
    Result<WindowsIdentity> windows_identity() override {
        return WindowsIdentity{"Windows 11 Pro", "23H2 (22631.3007)"};
    }
    Result<std::string> cpu_name() override { return std::string("AMD Ryzen 7 7700X 8-Core Processor"); }
    Result<std::optional<unsigned>> logical_processors() override { return std::optional<unsigned>(16); }
    Result<sysinfo::MemoryInfo> read_memory_status() override { return memory; }
    Result<sysinfo::MachineValues> machine_values() override {
        return sysinfo::MachineValues{"Micro-Star International Co., Ltd.", "MS-7E26", "Micro-Star", "B650 (MS-7E26)",
                                      "1.A0"};
    }
    Result<std::vector<sysinfo::DisplayAdapter>> read_display_adapters() override { return adapters; }
    Result<std::vector<sysinfo::FixedDisk>> read_fixed_disks() override { return disks; }
    // 3 600 000 ms is one hour, which the export test expects to read as "1 h 0 min".
    Result<std::uint64_t> get_tick_count_ms() override { return std::uint64_t(3600000); }

private:
    // Set when the source is built. SystemWindow builds it on the test's own thread, so that
    // thread counts as the UI thread.
    const std::thread::id ui_thread = std::this_thread::get_id();
};

// Temperature sources whose answers the test controls, call by call.
class FakeSensors {
public:
    // One collection's answer: the readings copied into the output, and whether the source first
    // blocks until release() or cancellation.
    struct Answer {
        TemperatureList readings;
        bool wait_for_release = false;
    };
    // The answer of each collection in turn; the last one repeats.
    std::vector<Answer> answers{{}};

    // Each call of the returned function is one collection and takes the next answer by its call
    // number. The index is clamped to the last entry, so with two answers, calls 0, 1 and 2 pick
    // answers 0, 1 and 1. With the default single empty answer, every collection reports no
    // readings.
    std::function<std::vector<sysinfo::TemperatureSource>(const CancelToken&)> factory() {
        return [this](const CancelToken& cancel) {
            const int call = calls++;
            const Answer answer = answers[std::min<std::size_t>(call, answers.size() - 1)];
            // The source captures this, so FakeSensors must outlive every collection that can
            // still run it. The answer and the cancel token are captured by value.
            return std::vector<sysinfo::TemperatureSource>{[this, answer, cancel](TemperatureList& out) {
                if (answer.wait_for_release) {
                    // Until released or cancelled (bounded so that a fault fails instead of hanging).
                    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    std::unique_lock guard(lock);
                    // Cancellation is not signalled through changed, so the loop wakes every 5 ms
                    // to check the token and the deadline as well as the flag.
                    while (!released && !cancel.cancelled() && std::chrono::steady_clock::now() < give_up)
                        changed.wait_for(guard, std::chrono::milliseconds(5));
                }
                out = answer.readings;
            }};
        };
    }
    // The flag stays true afterwards, so any later source that asks to wait returns at once.
    // notify_all wakes every source that is blocked now.
    void release() {
        {
            // The flag is set under the lock so that a waiter cannot test it and then sleep past
            // the notification.
            std::lock_guard guard(lock);
            released = true;
        }
        changed.notify_all();
    }
    // Read by the test thread while workers increment it.
    std::atomic<int> calls{0};

private:
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
};

// Two readings whose expected rendering is READINGS_LINE below.
const TemperatureList READINGS = {{"CPU", "CPU Package",
                                   "49 °"
                                   "C"},
                                  {"Disque", "SSD 1",
                                   "38 °"
                                   "C"}};
// Each reading is shown as group — name: value, and readings are joined by a bullet padded with
// three spaces on each side.
const QString READINGS_LINE = QString::fromUtf8(
    "CPU — CPU Package: 49 °"
    "C   •   "
    "Disque — SSD 1: 38 °"
    "C");

// A window over the fake source and sensors, shown at 1280 × 800.
struct SystemWindow {
    // Members are destroyed in reverse order, so app goes before sensors, source and fixture. The
    // app holds a pointer to source and may run sensors' sources on its workers.
    AppFixture fixture;
    FakeSource source;
    FakeSensors sensors;
    std::unique_ptr<HalvexApp> app;

    // timeout becomes the page's temperature timeout. With fake_sensors false, the app keeps the
    // Windows temperature sources, whose commands go to the fixture's scripted launcher.
    explicit SystemWindow(std::chrono::milliseconds timeout = std::chrono::milliseconds(9000),
                          bool fake_sensors = true) {
        // Home and desktop both live inside the fixture's temporary data folder. The desktop is
        // created up front because the export dialog suggests a path there and tests check that it
        // stays empty.
        fixture.environment.home_dir = fixture.data.path() / "home";
        fixture.environment.desktop_dir = fixture.data.path() / "desk";
        std::filesystem::create_directories(*fixture.environment.desktop_dir);
        AppServices services = fixture.services();
        services.system_info_source = &source;
        // Without the fake sensors: the Windows sources, whose commands run on the scripted launcher.
        services.temperature_sources = [launcher = &fixture.launcher](const CancelToken& cancel) {
            return sysinfo::windows_temperature_sources(*launcher, cancel);
        };
        app = std::make_unique<HalvexApp>(std::move(services));
        SystemInformation& info = *app->system_information;
        // This replaces the service-level factory after the app is built, so the fake sensors win
        // unless the caller asked for the Windows ones.
        if (fake_sensors) info.temperature_sources = sensors.factory();
        info.temperature_timeout = timeout;
        info.temperature_limit = std::chrono::milliseconds(5000);
        // 800 px of height is what the twelve-disk test overflows. That test also checks that the
        // window keeps this height.
        app->resize(1280, 800);
        app->show();
    }
    SystemPage& page() { return velmora::testing::page_of<SystemPage>(*app, "systeme"); }
    SystemInformation& info() { return *app->system_information; }
    // Shows the page and waits for its first render.
    void open() {
        // Showing the page starts its first collection. body_rendered turns true once the result
        // has been drawn.
        app->show_page("systeme");
        QTRY_VERIFY_WITH_TIMEOUT(page().body_rendered, 5000);
        // A short wait lets queued layout and paint events run before the test inspects geometry.
        QTest::qWait(20);
    }
    // This returns an empty string when the page has no temperature label, for example after a
    // failed collection.
    QString line() { return page().system_temperature_text ? page().system_temperature_text->text() : QString(); }
    QString text(const char* key) { return app->tq(key); }
};

// Returns the text of the first canvas item carrying the tag, or an empty string when no item has
// it.
QString tile_text(Canvas& tile, const char* tag) {
    const auto ids = tile.find_withtag(tag);
    return ids.empty() ? QString() : tile.text_option(ids.front(), "text");
}

// Width of a drawn polygon from its corner points.
double polygon_width(const Canvas& c, int id) {
    const auto coords = c.item_coords(id);
    double low = 1e9, high = -1e9;
    for (std::size_t i = 0; i < coords.size(); i += 2) {
        low = std::min(low, coords[i]);
        high = std::max(high, coords[i]);
    }
    return high - low;
}

// Each percentage becomes a 1000 GiB disk with (1000 − 10·p) GiB free; for example, 75 gives 250
// GiB free, so 75% full. Letters start at C. The empty label is shown as "Disque".
std::vector<sysinfo::FixedDisk> disks_filled(const std::vector<int>& percents) {
    std::vector<sysinfo::FixedDisk> disks;
    for (std::size_t i = 0; i < percents.size(); ++i) {
        disks.push_back({std::string(1, static_cast<char>('C' + i)) + ":", 1000 * GIB,
                         static_cast<std::uint64_t>(1000 - percents[i] * 10) * GIB, ""});
    }
    return disks;
}

}  // namespace

class SystemPageTest : public QObject {
    Q_OBJECT
private slots:
    // Summary tiles are positional: index 2 is RAM, 3 is the machine with the computer name as
    // detail, and 4 is the first display adapter. Opening the page must have run exactly one
    // collection.
    void summary_tiles_show_the_map() {
        SystemWindow w;
        w.open();
        SystemPage& page = w.page();
        QCOMPARE(page.summary_tiles.size(), std::size_t(6));
        SystemTile& ram = *page.summary_tiles[2];
        QCOMPARE(tile_text(ram, "value"), QString("16.0 Go"));
        QCOMPARE(tile_text(ram, "detail"), QString::fromUtf8("75% utilisé"));
        QVERIFY(ram.bar_item != 0);
        QCOMPARE(tile_text(*page.summary_tiles[3], "detail"), QString::fromUtf8("PC de Lé"
                                                                                "a"));
        QCOMPARE(tile_text(*page.summary_tiles[4], "value"), QString("Radeon RX 7800 XT"));
        QCOMPARE(page.disk_tiles.size(), std::size_t(1));
        QCOMPARE(tile_text(*page.disk_tiles[0], "label"), QString("C: System"));
        QVERIFY(page.export_button);
        QCOMPARE(w.source.collections.load(), 1);
    }

    // With a total of zero, the used share is reported as 0% and neither a bar item nor any item
    // tagged "bar" is drawn.
    void ram_total_zero_shows_zero_percent_and_no_bar() {
        SystemWindow w;
        w.source.memory = {0, 0};
        w.open();
        SystemTile& ram = *w.page().summary_tiles[2];
        QCOMPARE(tile_text(ram, "detail"), QString::fromUtf8("0% utilisé"));
        QCOMPARE(ram.bar_item, 0);
        QVERIFY(ram.find_withtag("bar").empty());
    }

    // The first adapter goes into the summary tiles. A single adapter therefore adds no GPU tiles,
    // and three adapters add two, titled from GPU 2.
    void further_adapters_two_to_a_row() {
        {
            SystemWindow w;
            w.open();
            QVERIFY(w.page().gpu_tiles.empty());
        }
        SystemWindow w;
        w.source.adapters = {{"GPU A", 8 * GIB}, {"GPU B", 4 * GIB}, {"GPU C", 0}};
        w.open();
        auto& tiles = w.page().gpu_tiles;
        QCOMPARE(tiles.size(), std::size_t(2));
        QCOMPARE(QString::fromStdString(tiles[0]->tile().title), QString("GPU 2"));
        QCOMPARE(QString::fromStdString(tiles[1]->tile().title), QString("GPU 3"));
        // A third adapter with no memory shows "0 o".
        QCOMPARE(tile_text(*tiles[1], "detail"), QString("0 o"));
        // Retried because the two-per-row layout settles after the first render.
        QTRY_VERIFY(tiles[0]->y() == tiles[1]->y() && tiles[0]->x() < tiles[1]->x());
    }

    // Fullness picks the colour key: 10% is good, 75% and 80% warn, 90% and 95% danger. The bar's
    // fill must be the palette colour of that key.
    void disk_bars_coloured_by_fullness() {
        SystemWindow w;
        w.source.disks = disks_filled({10, 75, 80, 90, 95});
        w.open();
        auto& tiles = w.page().disk_tiles;
        QCOMPARE(tiles.size(), std::size_t(5));
        const char* expected[] = {"good", "warn", "warn", "danger", "danger"};
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            QCOMPARE(tiles[i]->bar_color_key(), std::string(expected[i]));
            QVERIFY(tiles[i]->bar_item != 0);
            QCOMPARE(tiles[i]->text_option(tiles[i]->bar_item, "fill"),
                     QString::fromStdString(w.app->colors()[expected[i]]));
        }
        QCOMPARE(tile_text(*tiles[0], "label"), QString("C: Disque"));
    }

    // The tile is built directly rather than through the page, and the window only supplies the
    // palette. At a width of 300 px, a ratio of 0.5 draws a 114 px bar and a ratio of 0.01 draws
    // none.
    void bar_width_of_a_300_px_tile() {
        SystemWindow w;
        struct Case {
            double ratio;
            double width;  // 0: no bar
        } cases[] = {{0.5, 114}, {0.01, 0}};
        for (const Case& c : cases) {
            sysinfo::SystemTileSpec spec{"RAM", "8.0 Go", "50% used", "#a78bfa", "ram", c.ratio};
            SystemTile tile(nullptr, w.app->colors(), spec, {});
            tile.resize(300, sysinfo::SYSTEM_TILE_HEIGHT);
            tile.redraw();
            if (c.width == 0) {
                QCOMPARE(tile.bar_item, 0);
            } else {
                QVERIFY(tile.bar_item != 0);
                QCOMPARE(polygon_width(tile, tile.bar_item), c.width);
            }
        }
    }

    // gpu_tiles[0] holds the second adapter, the 300-character name. The test waits for a real
    // width and then redraws, so the elision is measured against it. The shown value must be
    // shorter, end in an ellipsis and span at most two lines, while the tooltip keeps the whole
    // name. A tile whose value fits has no tooltip.
    void long_values_are_elided_with_the_whole_value_in_the_tooltip() {
        SystemWindow w;
        const std::string name(300, 'W');
        w.source.adapters = {{"Short", 0}, {name, 0}};
        w.open();
        SystemTile& tile = *w.page().gpu_tiles[0];
        QTRY_VERIFY(tile.width() > 200);
        tile.redraw();
        const QString shown = tile_text(tile, "value");
        QVERIFY(shown.size() < 300);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.count('\n') <= 1);
        QVERIFY(tile.toolTip().contains(QString::fromStdString(name)));
        QVERIFY(w.page().summary_tiles[0]->toolTip().isEmpty());
    }

    // A failed collection leaves only the error text on the page: no tiles, no temperature line,
    // no export button. Temperature sensors are never started for it, and the system information
    // still reaches the settled state.
    void failing_source_shows_only_the_error() {
        SystemWindow w;
        w.source.failure = "registre illisible";
        w.open();
        SystemPage& page = w.page();
        QVERIFY(page.error_label);
        QCOMPARE(page.error_label->text(), QString("registre illisible"));
        QVERIFY(page.summary_tiles.empty());
        QVERIFY(!page.system_temperature_text);
        QVERIFY(!page.export_button);
        QTest::qWait(100);
        QCOMPARE(w.sensors.calls.load(), 0);
        QVERIFY(w.info().settled());
    }

    // Twelve disk tiles make the content taller than the scroll canvas. The export button
    // therefore starts out of view and becomes fully visible only after scrolling to the end.
    void twelve_disks_scroll_to_the_export_button() {
        SystemWindow w;
        w.source.disks = disks_filled({10, 20, 30, 40, 50, 60, 70, 80, 90, 15, 25, 35});
        w.open();
        SystemPage& page = w.page();
        ScrollFrame& scroll = *page.body_scroll;
        QTRY_VERIFY(scroll.content_height() > scroll.canvas->height());
        auto visible = [&] {
            const QPoint top = page.export_button->mapTo(scroll.canvas, QPoint(0, 0));
            return top.y() >= 0 && top.y() + page.export_button->height() <= scroll.canvas->height();
        };
        // visible() maps the button's top-left into canvas coordinates and requires the whole
        // button height to fit within the canvas.
        QVERIFY(!visible());
        // The window did not grow to fit the content.
        QCOMPARE(w.app->height(), 800);
        scroll.yview_moveto(1.0);
        QTRY_VERIFY(visible());
    }

    // RAM and CPU tiles take focus and open the processes page with their resource and sort column
    // set, by click or by Return. The machine tile has no focus and ignores both.
    void active_tiles_open_the_processes_page() {
        SystemWindow w;
        w.open();
        SystemPage& page = w.page();
        ProcessMonitor& monitor = velmora::testing::page_of<ProcessMonitor>(*w.app, "processus");
        SystemTile* ram = page.summary_tiles[2];
        QCOMPARE(ram->focusPolicy(), Qt::StrongFocus);
        QTest::mouseClick(ram, Qt::LeftButton, {}, QPoint(40, 40));
        QTRY_COMPARE(w.app->active_page, std::string("processus"));
        QCOMPARE(monitor.process_resource, std::optional<std::string>("ram"));
        QCOMPARE(monitor.process_sort_column, std::string("ram"));

        w.app->show_page("systeme");
        // Returning to the page rebuilds its tiles, so the pointers are fetched again once the new
        // tiles exist.
        QTRY_VERIFY(w.page().summary_tiles.size() == 6 && w.page().summary_tiles[1]);
        SystemTile* cpu = w.page().summary_tiles[1];
        cpu->setFocus();
        QTest::keyClick(cpu, Qt::Key_Return);
        QTRY_COMPARE(w.app->active_page, std::string("processus"));
        QCOMPARE(monitor.process_resource, std::optional<std::string>("cpu"));

        w.app->show_page("systeme");
        QTRY_VERIFY(w.page().summary_tiles.size() == 6 && w.page().summary_tiles[3]);
        SystemTile* machine = w.page().summary_tiles[3];
        QCOMPARE(machine->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(machine, Qt::LeftButton, {}, QPoint(40, 40));
        QTest::keyClick(machine, Qt::Key_Return);
        // A short wait gives a wrongly handled click or key time to switch the page before the
        // check.
        QTest::qWait(50);
        QCOMPARE(w.app->active_page, std::string("systeme"));
    }

    // Exporting before any collection shows the "unavailable" warning and starts one collection.
    // The final wait confirms that it does not start another.
    void export_without_a_map_warns_and_collects_once() {
        SystemWindow w;
        w.page().export_system_info();
        auto& shown = w.fixture.dialogs.shown;
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].kind, QString("warning"));
        QCOMPARE(shown[0].title, QString("Velmora"));
        QCOMPARE(shown[0].text, w.text("system_info_unavailable"));
        QTRY_COMPARE(w.source.collections.load(), 1);
        QTRY_VERIFY(w.info().system_info_data.has_value());
        QTest::qWait(50);
        QCOMPARE(w.source.collections.load(), 1);
    }

    // No file answer is queued, so the save dialog yields no path. Only its suggestion is checked:
    // it must sit in the desktop folder, carry the computer name without spaces and end in .txt,
    // while nothing is written.
    void export_cancelled_writes_nothing() {
        SystemWindow w;
        w.open();
        w.page().export_system_info();
        auto& shown = w.fixture.dialogs.shown;
        QCOMPARE(shown.size(), std::size_t(1));
        QCOMPARE(shown[0].kind, QString("save_file"));
        QCOMPARE(shown[0].title, w.text("system_export_title"));
        // Suggested in the Desktop folder, named after the computer.
        const QString desk = QString::fromStdString(path_to_utf8(*w.fixture.environment.desktop_dir));
        QVERIFY2(shown[0].text.startsWith(desk), qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains(QString::fromUtf8("Infos_Systeme_PCdeLé"
                                                          "a_")),
                 qPrintable(shown[0].text));
        QVERIFY(shown[0].text.endsWith(".txt"));
        QVERIFY(std::filesystem::is_empty(*w.fixture.environment.desktop_dir));
    }

    // The old file is longer than nothing but must vanish entirely. The new report starts with a
    // UTF-8 byte order mark and the title, uses CRLF line ends throughout including the last, and
    // the uptime of 3 600 000 ms reads "1 h 0 min". Replacing the file asks no confirmation, so
    // only the save dialog is shown.
    void export_replaces_an_existing_file() {
        SystemWindow w;
        w.open();
        const auto target = *w.fixture.environment.desktop_dir / "rapport.txt";
        write_text(target, "an older, longer report that must go entirely");
        w.fixture.dialogs.file_answers.push_back(QString::fromStdString(path_to_utf8(target)));
        w.page().export_system_info();
        QCOMPARE(w.fixture.dialogs.shown.size(), std::size_t(1));  // the save dialog only
        const std::string text = read_text(target);
        QVERIFY(text.rfind("\xEF\xBB\xBF"
                           "Velmora - Rapport d’informations système\r\n",
                           0) == 0);
        QVERIFY(text.find("PC de Lé"
                          "a") != std::string::npos);
        QVERIFY(text.find("Duré"
                          "e activité    : 1 h 0 min\r\n") != std::string::npos);
        QVERIFY(text.find("Architecture      : AMD64\r\n") != std::string::npos);
        QVERIFY(text.find("older") == std::string::npos);
        QVERIFY(text.size() > 200 && text.substr(text.size() - 2) == "\r\n");
        // A name typed without extension gets .txt.
        w.fixture.dialogs.file_answers.push_back(
            QString::fromStdString(path_to_utf8(*w.fixture.environment.desktop_dir / "bare")));
        w.page().export_system_info();
        QVERIFY(std::filesystem::exists(*w.fixture.environment.desktop_dir / "bare.txt"));
    }

    // The folder allows reading and listing only. If the probe can still write there, the target
    // moves under a regular file instead, which no one can write into.
    void export_to_a_folder_that_refuses_shows_an_error() {
        SystemWindow w;
        w.open();
        const auto folder = w.fixture.data.path() / "readonly";
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        std::filesystem::path target = folder / "rapport.txt";
        // Root writes anywhere: a folder that is a file refuses everyone.
        {
            std::ofstream probe(folder / "probe");
            if (probe) {
                probe.close();
                std::filesystem::remove(folder / "probe");
                write_text(w.fixture.data.path() / "a-file", "x");
                target = w.fixture.data.path() / "a-file" / "rapport.txt";
            }
        }
        w.fixture.dialogs.file_answers.push_back(QString::fromStdString(path_to_utf8(target)));
        w.page().export_system_info();
        auto& shown = w.fixture.dialogs.shown;
        // The save dialog comes first and the error second. The error must name the target path
        // and leave no file behind.
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[1].kind, QString("error"));
        QVERIFY2(shown[1].text.contains(QString::fromStdString(path_to_utf8(target))), qPrintable(shown[1].text));
        QVERIFY(!std::filesystem::exists(target));
        // Write permission is restored so the folder can be listed and the temporary data removed.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        QVERIFY(std::filesystem::is_empty(folder));
    }

    // The first window shows the readings and reaches the settled state. The second keeps the
    // default empty answer and shows the "none" text.
    void temperature_line_of_the_latest_request() {
        {
            SystemWindow w;
            w.sensors.answers = {{READINGS, false}};
            w.open();
            QTRY_COMPARE(w.line(), READINGS_LINE);
            QVERIFY(w.page().settled());
        }
        SystemWindow w;
        w.open();
        QTRY_COMPARE(w.line(), w.text("system_temperatures_none"));
    }

    // With a 400 ms timeout and a blocked source, the line goes from "reading" to "timeout" and
    // the page counts as settled. A result that arrives after the timeout still replaces the
    // timeout text.
    void late_result_replaces_the_time_out_text() {
        SystemWindow w(std::chrono::milliseconds(400));
        w.sensors.answers = {{READINGS, true}};
        w.open();
        QCOMPARE(w.line(), w.text("system_temperatures_reading"));
        QTRY_COMPARE(w.line(), w.text("system_temperatures_timeout"));
        QVERIFY(w.page().settled());
        w.sensors.release();
        QTRY_COMPARE(w.line(), READINGS_LINE);
    }

    // The refresh starts a second collection that answers at once with nothing. Whether the first
    // source then ends through cancellation or through the release, its readings must not replace
    // the newer line. The 200 ms wait gives a late result time to arrive.
    void older_request_result_is_ignored() {
        SystemWindow w;
        // The first collection's sensors answer late, the second's at once with nothing.
        w.sensors.answers = {{READINGS, true}, {{}, false}};
        w.open();
        QTRY_COMPARE(w.sensors.calls.load(), 1);
        w.page().refresh_button->on_press(QPointF(10, 10));
        QTRY_COMPARE(w.line(), w.text("system_temperatures_none"));
        w.sensors.release();
        QTest::qWait(200);
        QCOMPARE(w.line(), w.text("system_temperatures_none"));
        QCOMPARE(w.source.collections.load(), 2);
    }

    // A theme switch and a language switch both rebuild the page. The line is drawn again from the
    // stored result without collecting anew.
    void rebuild_shows_the_same_line_again() {
        SystemWindow w;
        w.sensors.answers = {{READINGS, false}};
        w.open();
        QTRY_COMPARE(w.line(), READINGS_LINE);
        const int renders = w.page().render_count;
        w.app->switch_theme();
        QTRY_VERIFY(w.page().body_rendered && w.page().render_count > renders);
        QCOMPARE(w.line(), READINGS_LINE);
        w.app->switch_language();
        QTRY_VERIFY(w.page().body_rendered && w.page().system_temperature_text);
        QCOMPARE(w.line(), READINGS_LINE);
        // A rebuild reads nothing again.
        QCOMPARE(w.source.collections.load(), 1);
    }

    // The nvidia-smi command never ends on its own, and the second collection sleeps 400 ms inside
    // computer_name. Destroying the app must still take less than one second.
    void closing_during_a_collection_is_prompt() {
        // The Windows temperature sources, with an nvidia-smi that runs until it is cancelled.
        auto w = std::make_unique<SystemWindow>(std::chrono::milliseconds(9000), false);
        w->fixture.launcher.when("nvidia-smi").until_cancelled = true;
        w->open();
        QTRY_VERIFY(w->fixture.launcher.call_count() >= 1);
        // A second collection whose fast part blocks as well.
        w->source.block_ms = 400;
        w->page().refresh_button->on_press(QPointF(10, 10));
        // A count of 2 means the second worker has entered its sleep, since the count is taken
        // before it.
        QTRY_COMPARE(w->source.collections.load(), 2);
        QElapsedTimer closing;
        closing.start();
        w->app.reset();
        QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
        // Posts made by the workers before the end find nothing to run.
        QTest::qWait(50);
        // The window, with its source and sensors, goes only after the queued events have run.
        w.reset();
    }
};

int main(int argc, char** argv) {
    // The offscreen platform lets the widgets be created and shown without a display. It must be
    // set before the application object is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmoraApplication app(argc, argv);
    SystemPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_system_page.moc"
