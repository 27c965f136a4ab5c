/*
 * Drives the home page of a real window against figures the test controls. Home builds the window
 * and swaps the dashboard's read_metrics for a lambda that returns its own `figures` snapshot, so
 * each test sets fields, asks for a draw, and reads the canvas texts back by tag. Clearing
 * dashboard_animated_values makes the next draw show its target at once; without that, each draw
 * eases toward the target. The cases cover the card values, the offline and English texts, the
 * easing, the redraw counters, which ticks redraw, the quick-information rows, the Internet switch
 * against fake adapters, the top-process list, navigation to the processes page and the theme
 * rebuild.
 */
#include <QTest>

#include "app_fixture.h"
#include "core/metrics/adapters.h"
#include "core/metrics/internet_switch.h"
#include "core/metrics/system_metrics.h"
#include "testing/fake_adapters.h"
#include "ui/features/process_feed.h"
#include "ui/features/public_location.h"
#include "ui/features/system_information.h"
#include "ui/pages/dashboard.h"
#include "ui/pages/process_monitor.h"
#include "ui/shell/application.h"
#include "ui/shell/self_test.h"

using namespace velmora;
using velmora::testing::AppFixture;

namespace {

// Reads only the first item with the tag; an absent item gives an empty QString, which never
// equals a real label in these comparisons.
QString tagged_text(ui::Canvas* c, const char* tag) {
    auto ids = c->find_withtag(tag);
    return ids.empty() ? QString() : c->text_option(ids.front(), "text");
}

// Texts come in the order find_withtag returns them, which the list comparisons below rely on for
// row order.
QStringList tagged_texts(ui::Canvas* c, const char* tag) {
    QStringList out;
    for (int id : c->find_withtag(tag)) out << c->text_option(id, "text");
    return out;
}

// A window whose home page reads `figures` instead of a live sampler.
struct Home {
    // Members are built in declaration order and destroyed in reverse, so the fixture's services
    // exist before the window and outlive it.
    AppFixture fixture;
    // Before the window, which uses it until its end.
    velmora::testing::FakeAdapters adapters;
    // Held by pointer so a test can destroy the window early with reset() while the fixture and
    // adapters stay alive.
    std::unique_ptr<ui::HalvexApp> app;
    // The dashboard reads this snapshot on each draw through the lambda set in the constructor, so
    // changing a field takes effect at the next draw.
    metrics::MetricsSnapshot figures;

    // The config text is written to config.json before the window exists, so the window reads it
    // at start-up; with_adapters hands the fake adapter control to the window, otherwise the
    // fixture's services are left as they are.
    explicit Home(const char* config = nullptr, bool with_adapters = false) {
        if (config) velmora::testing::write_text(fixture.services().app_data_dir / "config.json", config);
        ui::AppServices services = fixture.services();
        if (with_adapters) services.adapter_control = &adapters;
        app = std::make_unique<ui::HalvexApp>(services);
        // Captures this, so the window reads the current `figures` at every draw. Clearing the
        // eased values afterwards drops whatever the first draw stored, so a test's first draw
        // shows its target directly.
        dash().read_metrics = [this] { return figures; };
        dash().dashboard_animated_values.clear();
        // A fixed size keeps card widths, and with them the bar geometry checked in the easing
        // test, the same on every run; the short wait lets show and layout events run.
        app->resize(1500, 900);
        app->show();
        QTest::qWait(30);
    }
    // The dashboard is the page registered under the key "accueil".
    ui::Dashboard& dash() { return velmora::testing::page_of<ui::Dashboard>(*app, "accueil"); }
    // at() throws on an unknown key instead of creating an empty card.
    ui::Canvas* card(const char* key) { return dash().dashboard_metric_cards.at(key).canvas; }
    // Each call draws once, so it is also one easing step when the eased values were not cleared.
    QString value(const char* key) {
        dash().draw_dashboard_metric(key);
        return tagged_text(card(key), "value");
    }
};

// Fills only the fields the top-process list reads; a nullopt RAM stands for an unknown size.
processes::ListedProcess process(long long pid, const char* name, std::optional<std::uint64_t> ram, const char* icon) {
    processes::ListedProcess row;
    row.pid = pid;
    row.name = name;
    row.ram_bytes = ram;
    row.icon = icon;
    return row;
}

}  // namespace

class DashboardTest : public QObject {
    Q_OBJECT
private slots:
    // Every case clears the eased values so the card jumps to the new level instead of easing from
    // the previous case. The expected texts show that the disk card never reads above 99%: 100 and
    // 140 both give 99%, as does 99.9, while 0.5 reads 0%.
    void metric_cards_clamp_round_and_read_offline() {
        Home home;
        struct Case {
            double disk;
            const char* shown;
        } disks[] = {{100, "99%"}, {140, "99%"}, {99.9, "99%"}, {0.5, "0%"}};
        for (const Case& c : disks) {
            home.dash().dashboard_animated_values.clear();
            home.figures.disk_level = c.disk;
            QCOMPARE(home.value("disk"), QString(c.shown));
        }
        home.dash().dashboard_animated_values.clear();
        // A network level of 0.5 also reads 0%, the same as the disk case.
        home.figures.network_level = 0.5;
        QCOMPARE(home.value("network"), QString("0%"));

        // Offline replaces the detail line even though a detail text is set; going back online
        // shows that text again.
        home.figures.network_online = false;
        home.figures.network_detail = "1 Gb/s";
        home.dash().draw_dashboard_metric("network");
        QCOMPARE(tagged_text(home.card("network"), "detail"), QString("Hors ligne"));
        home.figures.network_online = true;
        home.dash().draw_dashboard_metric("network");
        QCOMPARE(tagged_text(home.card("network"), "detail"), QString("1 Gb/s"));

        // The card's detail keeps the RAM text without its leading "RAM : ".
        home.figures.ram_text = "RAM : 43%  (6.8 / 15.9 Go)";
        home.dash().draw_dashboard_metric("ram");
        QCOMPARE(tagged_text(home.card("ram"), "detail"), QString("43%  (6.8 / 15.9 Go)"));
        QCOMPARE(tagged_text(home.card("gpu"), "label"), QString("GPU"));
    }

    void english_offline_and_labels() {
        // With the language set to English, both the offline text and the disk label are
        // translated.
        Home home(R"({"language":"en"})");
        home.figures.network_online = false;
        home.dash().draw_dashboard_metrics();
        QCOMPARE(tagged_text(home.card("network"), "detail"), QString("Offline"));
        QCOMPARE(tagged_text(home.card("disk"), "label"), QString("DISK (C:)"));
    }

    // The first draw shows 0% because the eased values were cleared. With the target raised to
    // 100, one draw shows 28%, so each draw closes 28% of the remaining gap. After the first draw
    // plus the 40 in the loop, the gap left is 100 × 0.72^41, about 0.0000014, so the final draw
    // reads 100%.
    void easing_moves_a_card_without_overshoot() {
        Home home;
        home.figures.cpu_percent = 0;
        QCOMPARE(home.value("cpu"), QString("0%"));
        home.figures.cpu_percent = 100;
        QCOMPARE(home.value("cpu"), QString("28%"));
        ui::Canvas* c = home.card("cpu");
        // The bar may span the card width minus a 16 px margin on each side, so its right edge may
        // not pass 16 + full.
        const double full = c->width() - 32;
        for (int draw = 0; draw < 40; ++draw) {
            const QString shown = home.value("cpu");
            QVERIFY(shown.chopped(1).toInt() <= 100);
            auto bar = c->find_withtag("bar");
            QVERIFY(!bar.empty());
            double right = 0;
            // item_coords returns flat x,y pairs; stepping by 2 reads only the x values to find
            // the rightmost edge.
            for (std::size_t i = 0; i < c->item_coords(bar.front()).size(); i += 2) {
                right = std::max(right, c->item_coords(bar.front())[i]);
            }
            // The 0.01 allowance absorbs floating-point rounding in the bar's end coordinate.
            QVERIFY(right <= 16 + full + 0.01);
        }
        QCOMPARE(home.value("cpu"), QString("100%"));
    }

    // After 30 steps, 0.72^30 (about 5e-5) of each gap is left, so the displayed values have
    // settled.
    void steady_redraws_change_no_canvas_item() {
        Home home;
        home.figures.cpu_percent = 37;
        home.figures.ram_percent = 61;
        home.figures.disk_level = 12;
        for (int i = 0; i < 30; ++i) {  // until the eased values reach their targets
            home.dash().on_tick(1, true);
        }
        std::vector<ui::Canvas*> canvases = {home.dash().network_canvas, home.dash().quick_canvas,
                                             home.dash().top_canvas};
        for (const char* key : {"cpu", "ram", "gpu", "disk", "network"}) canvases.push_back(home.card(key));
        // Counters are zeroed only after settling, so any creation, move or reconfiguration
        // counted afterwards comes from the steady redraws alone.
        for (ui::Canvas* c : canvases) c->reset_counters();
        home.dash().on_tick(11, true);
        home.dash().draw_top_processes();
        for (ui::Canvas* c : canvases) QCOMPARE(c->counters(), ui::CanvasCounters{});

        // A changed figure reconfigures only what shows it.
        home.figures.cpu_percent = 38;
        // Only the CPU figure changed, so the RAM card must stay untouched. The CPU card is
        // updated in place: it counts moves or reconfigurations, and no new item is created.
        home.dash().on_tick(2, true);
        QCOMPARE(home.card("ram")->counters(), ui::CanvasCounters{});
        QVERIFY(home.card("cpu")->counters().moves + home.card("cpu")->counters().reconfigurations > 0);
        QCOMPARE(home.card("cpu")->counters().creations, 0L);
    }

    // Over 21 ticks the quick card is drawn 3 times, while each tick draws all 5 metric cards
    // (cpu, ram, gpu, disk, network): 21 × 5 = 105.
    void quick_card_redraws_every_tenth_tick_on_the_home_page_only() {
        Home home;
        home.app->tick_phase = 0;
        const int quick_before = home.dash().quick_info_draws;
        const int metric_before = home.dash().metric_draws;
        for (int i = 0; i < 21; ++i) home.app->_tick();  // ticks 1 .. 21
        QCOMPARE(home.dash().quick_info_draws - quick_before, 3);
        QCOMPARE(home.dash().metric_draws - metric_before, 21 * 5);

        // With another page shown, the same 21 ticks draw nothing on the dashboard.
        home.app->show_page("systeme");
        const int quick_away = home.dash().quick_info_draws, metric_away = home.dash().metric_draws;
        const int network_away = home.dash().network_draws;
        for (int i = 0; i < 21; ++i) home.app->_tick();
        QCOMPARE(home.dash().quick_info_draws, quick_away);
        QCOMPARE(home.dash().metric_draws, metric_away);
        QTest::qWait(600);  // the Internet card's own timer keeps still too
        QCOMPARE(home.dash().network_draws, network_away);
    }

    // Missing fields read "-". The disk size 500107862016 bytes / 1024³ ≈ 465.76 reads "465.8 Go",
    // and a FreeSpace of 0 reads "0 o libres". The RAM row reuses ram_text without its prefix, and
    // the public IP is the last of the 7 rows.
    void quick_information_rows() {
        Home home;
        home.app->system_information->system_info_data = Json::parse(R"({"Windows": "Windows 11 Pro", "Build": "22631",
            "Disks": [{"Size": 500107862016, "FreeSpace": 0}]})");
        home.app->public_location->public_ip = "203.0.113.9";
        home.figures.ram_text = "RAM : 50%  (8.0 / 16.0 Go)";
        home.dash().draw_dashboard_quick_info();
        const QStringList values = tagged_texts(home.dash().quick_canvas, "value");
        QCOMPARE(values, QStringList({"Windows 11 Pro 22631", "-", "-", "50%  (8.0 / 16.0 Go)", "-",
                                      "0 o libres / 465.8 Go", "203.0.113.9"}));
        QCOMPARE(tagged_texts(home.dash().quick_canvas, "label").size(), 7);
    }

    // The switch follows the first detection; a click shows the target with its
    // pressed look, ignores clicks while the action runs, then settles.
    void switch_click_runs_the_action() {
        // The config remembers Ethernet as the last disabled adapter, and the window gets the fake
        // adapter control.
        Home home(R"({"last_disabled_adapters":["Ethernet"]})", true);
        ui::Dashboard& d = home.dash();
        metrics::InternetSwitch& internet = *home.app->internet_switch;
        // The first detection reports Ethernet as enabled, so the switch starts online and shows
        // ACTIF.
        home.adapters.set_detected(std::vector<metrics::AdapterState>{{"Ethernet", true}});
        QTRY_VERIFY(internet.detections_applied >= 1);  // the start-up detection
        QVERIFY(internet.internet_switch_online);
        QCOMPARE(tagged_text(d.network_canvas, "status"), QString("ACTIF"));

        // Cut: held at the elevated step.
        d.draw_network_card();
        // The toggle's bounds exist only after a draw; the clicks below aim at their centre.
        QVERIFY(d.network_toggle_bounds);
        const Bounds b = *d.network_toggle_bounds;
        const QPointF centre((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
        // A click outside the bounds starts no action.
        d.handle_network_card_click({5, 5});  // outside the switch
        QVERIFY(!internet.internet_action_in_progress);
        // hold() makes the fake's switch call wait, standing in for the elevated step; the result
        // it will give once released is Ethernet disabled.
        home.adapters.hold();
        home.adapters.set_switch_result(true, std::vector<metrics::AdapterState>{{"Ethernet", false}});
        // The click shows its target INACTIF and the pressed look at once, before the worker has
        // done anything.
        d.handle_network_card_click(centre);
        QVERIFY(internet.internet_action_in_progress);
        QVERIFY(d.network_pressed);
        QCOMPARE(tagged_text(d.network_canvas, "status"), QString("INACTIF"));
        QTRY_COMPARE(home.adapters.switches().size(), std::size_t(1));
        // Ignored: the list of switch calls is still one long after release.
        d.handle_network_card_click(centre);  // ignored while the first one runs
        QVERIFY(!internet.internet_switch_online);
        // The pressed look clears on its own timer while the action is still held.
        QTRY_VERIFY(!d.network_pressed);
        // Once released, the action ends offline after exactly one call, with enable false, and
        // shows no dialog.
        home.adapters.release();
        QTRY_VERIFY(!internet.internet_action_in_progress);
        QVERIFY(!internet.internet_switch_online);
        QCOMPARE(tagged_text(d.network_canvas, "status"), QString("INACTIF"));
        QCOMPARE(home.adapters.switches().size(), std::size_t(1));
        QVERIFY(!home.adapters.switches()[0].enable);
        QVERIFY(home.fixture.dialogs.shown.empty());

        // Reconnect refused: back off with the error box.
        home.adapters.set_switch_result(false);
        // A refused reconnect first shows ACTIF as its target, then falls back to INACTIF and
        // shows one error box titled for Internet control.
        d.handle_network_card_click(centre);
        QCOMPARE(tagged_text(d.network_canvas, "status"), QString("ACTIF"));
        QTRY_VERIFY(!internet.internet_action_in_progress);
        QCOMPARE(tagged_text(d.network_canvas, "status"), QString("INACTIF"));
        QCOMPARE(home.fixture.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(home.fixture.dialogs.shown[0].kind, QString("error"));
        QCOMPARE(home.fixture.dialogs.shown[0].title, QString::fromUtf8("Contrôle Internet"));

        // Hover is set by pointer motion over the switch and cleared when the pointer leaves the
        // card.
        d.handle_network_card_motion(centre);
        QVERIFY(d.network_hover);
        d.handle_network_card_leave();
        QVERIFY(!d.network_hover);
    }

    // Closing the window while the elevated step waits ends the wait; nothing is
    // shown afterwards.
    void closing_during_a_cut_posts_nothing() {
        // The cut starts from a detected Ethernet adapter; nothing needs to be remembered for it.
        Home home(nullptr, true);
        home.adapters.set_detected(std::vector<metrics::AdapterState>{{"Ethernet", true}});
        QTRY_VERIFY(home.app->internet_switch->detections_applied >= 1);
        ui::Dashboard& d = home.dash();
        d.draw_network_card();
        const Bounds b = *d.network_toggle_bounds;
        home.adapters.hold();
        d.handle_network_card_click({(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2});
        QTRY_COMPARE(home.adapters.switches().size(), std::size_t(1));
        home.app.reset();  // joins the worker, whose wait the close ended
        // The short wait lets any queued call from the worker run, so an empty dialog list shows
        // that nothing was posted after the close.
        QTest::qWait(50);
        QVERIFY(home.fixture.dialogs.shown.empty());
    }

    // Without an adapter control (or with nothing remembered) nothing runs: the
    // switch goes back with an information box.
    void switch_click_without_means_goes_back() {
        // Without an adapter control, a click leaves the switch offline, runs no action and shows
        // one information box.
        Home home;
        ui::Dashboard& d = home.dash();
        metrics::InternetSwitch& internet = *home.app->internet_switch;
        d.draw_network_card();
        const Bounds b = *d.network_toggle_bounds;
        d.handle_network_card_click({(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2});
        QVERIFY(!internet.internet_action_in_progress);
        QVERIFY(!internet.internet_switch_online);
        QCOMPARE(tagged_text(d.network_canvas, "status"), QString("INACTIF"));
        QCOMPARE(home.fixture.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(home.fixture.dialogs.shown[0].kind, QString("info"));
        QCOMPARE(home.fixture.dialogs.shown[0].text,
                 QString::fromUtf8("Disponible sous Windows ou avec NetworkManager uniquement."));

        // A second window with its own fixture: the adapters are available but none are detected,
        // so there is nothing to re-enable. A box explains this and no switch call is made.
        Home fresh(nullptr, true);
        fresh.adapters.set_detected(std::vector<metrics::AdapterState>{});
        ui::Dashboard& f = fresh.dash();
        f.draw_network_card();
        const Bounds fb = *f.network_toggle_bounds;
        f.handle_network_card_click({(fb.x1 + fb.x2) / 2, (fb.y1 + fb.y2) / 2});
        QVERIFY(!fresh.app->internet_switch->internet_switch_online);
        QCOMPARE(fresh.fixture.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(fresh.fixture.dialogs.shown[0].title, QString::fromUtf8("Réactiver Internet"));
        QVERIFY(fresh.fixture.dialogs.shown[0].text.startsWith("Velmora n"));
        QVERIFY(fresh.adapters.switches().empty());
    }

    // An empty list shows the "Prêt" placeholder.
    void top_processes_list() {
        Home home;
        ui::Canvas* c = home.dash().top_canvas;
        QCOMPARE(tagged_text(c, "ready"), QString::fromUtf8("Prêt"));
        // The rows come from the shared process feed.
        ui::ProcessLoad load;
        // Rows are sorted by RAM, largest first, and the unknown size goes last as "0 o". For
        // example 900,000,000 / 1024² ≈ 858.3 Mo and 150,000,000 / 1024² ≈ 143.1 Mo.
        load.rows = {process(4, "explorer.exe", 150'000'000, "WIN"), process(9, "helper", std::nullopt, "APP"),
                     process(7, "browser", 900'000'000, "GOO")};
        home.app->process_feed->apply_process_load(std::move(load));
        QCOMPARE(tagged_texts(c, "name"), QStringList({"browser", "explorer.exe", "helper"}));
        QCOMPARE(tagged_texts(c, "size"), QStringList({"858.3 Mo", "143.1 Mo", "0 o"}));
        QVERIFY(c->find_withtag("ready").empty());
        std::vector<processes::ListedProcess> many;
        // From 8 rows only 5 are shown; the first is 8000 / 1024 ≈ 7.8 Ko.
        for (int i = 1; i <= 8; ++i) many.push_back(process(i, "p", std::uint64_t(i) * 1000, "APP"));
        home.dash().update_top_processes(many);
        QCOMPARE(tagged_texts(c, "name").size(), 5);
        QCOMPARE(tagged_texts(c, "size").front(), QString("7.8 Ko"));
        // An empty update brings the placeholder back.
        home.dash().update_top_processes({});
        QCOMPARE(tagged_text(c, "ready"), QString::fromUtf8("Prêt"));
    }

    // Clicking a card opens the processes page filtered on that card's resource. The keyboard test
    // shows Space does not navigate, while Return does.
    void metric_cards_open_their_resource_view() {
        Home home;
        auto& monitor = velmora::testing::page_of<ui::ProcessMonitor>(*home.app, "processus");
        QTest::mouseClick(home.card("gpu"), Qt::LeftButton);
        QCOMPARE(home.app->active_page, std::string("processus"));
        QCOMPARE(monitor.process_resource, std::optional<std::string>("gpu"));
        home.app->show_page("accueil");
        home.card("disk")->setFocus();
        QTest::keyClick(home.card("disk"), Qt::Key_Space);
        QCOMPARE(home.app->active_page, std::string("accueil"));
        QTest::keyClick(home.card("disk"), Qt::Key_Return);
        QCOMPARE(home.app->active_page, std::string("processus"));
        QCOMPARE(monitor.process_resource, std::optional<std::string>("disk"));
    }

    // The theme switch rebuilds the cards but keeps the eased value of 40. The next draw therefore
    // eases from 40 instead of jumping straight to 100.
    void rebuild_keeps_displayed_values() {
        Home home;
        home.figures.cpu_percent = 40;
        home.dash().dashboard_animated_values.clear();
        home.dash().draw_dashboard_metrics();
        home.app->switch_theme();
        QVERIFY(home.dash().dashboard_metric_cards.at("cpu").canvas);
        QCOMPARE(home.dash().dashboard_animated_values.at("cpu"), 40.0);
        home.figures.cpu_percent = 100;
        QCOMPARE(home.value("cpu"), QString("57%"));  // 40 + 60 * 0.28 = 56.8
    }
};

// The offscreen platform is set before the application object exists, so the tests need no
// display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    DashboardTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dashboard.moc"
