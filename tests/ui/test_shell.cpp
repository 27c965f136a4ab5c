/*
 * Checks the main window built on the test fixture: sidebar labels and colours, page switching by
 * key and alias, tick delivery, theme and language switches, saved window placement, generated
 * images, sampler shutdown, self-test reports and screenshot rendering. FakePage and FakeWindow
 * swap the real pages for recorders, so a test can see which page-contract calls the window makes
 * and in what order. Each slot builds its own AppFixture, so settings files, opened URLs and
 * recorded dialogs do not carry over between tests. main selects the offscreen platform before the
 * application object exists, and every slot shares that one VelmoraApplication.
 */
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>
#include <utility>

#include "app_fixture.h"
#include "core/app/config.h"
#include "core/draw/shapes.h"
#include "core/metrics/system_metrics.h"
#include "testing/fake_native_counters.h"
#include "ui/features/public_location.h"
#include "ui/pages/page.h"
#include "ui/shell/application.h"
#include "ui/shell/self_test.h"

using namespace velmora;
using velmora::testing::AppFixture;
using velmora::testing::read_text;
using velmora::testing::write_text;

namespace {
// Returns the "fill" option of the first item tagged "body" on a sidebar button, or an empty
// QString if there is none. nav_buttons.at throws for an unknown key, so the key must name a real
// page.
QString body_fill(ui::HalvexApp& app, const std::string& key) {
    ui::Canvas* c = app.sidebar_nav.nav_buttons.at(key).canvas;
    auto ids = c->find_withtag("body");
    return ids.empty() ? QString() : c->text_option(ids.front(), "fill");
}
// Reads the text of the first "label" item on a sidebar button, which shows the language the
// sidebar was drawn in. Gives an empty QString if the button has no label item.
QString label_of(ui::HalvexApp& app, const std::string& key) {
    ui::Canvas* c = app.sidebar_nav.nav_buttons.at(key).canvas;
    auto ids = c->find_withtag("label");
    return ids.empty() ? QString() : c->text_option(ids.front(), "text");
}
// A page that records what the window asks of it, through the page contract only.
struct FakePage : ui::Page {
    // The host is the window that calls this page's factory, so it outlives the page.
    explicit FakePage(ui::PageHost& host) : host(host) {}
    // Keeps every frame pointer, so a test can check that a rebuild gives the page a new frame
    // equal to pages.at(key).
    void build(QFrame* frame) override {
        ++builds;
        frames.push_back(frame);
    }
    // Records the resource_view flag of each show, in call order.
    void on_show(bool resource_view) override { shows.push_back(resource_view); }
    void on_tick(int phase, bool shown) override {
        // std::exchange resets the delay to zero, so only the first tick while shown sleeps. With
        // 3000 that tick stalls the UI thread for 3 s and later ticks return at once.
        if (shown && block_first_tick_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::exchange(block_first_tick_ms, 0)));
        }
        ticks.emplace_back(phase, shown);
    }
    void before_rebuild() override { ++before_rebuilds; }
    // Records which page the host reports as current at the moment of the first load.
    void first_load() override { first_loads.push_back(host.current_page()); }
    // A page that refuses returns false and records nothing. An accepting page records the
    // resource and asks the host to show "reseau" in resource view, which is why a true entry is
    // added to shows.
    bool open_resource_view(const std::string& resource) override {
        if (!accepts_resources) return false;
        resources.push_back(resource);
        host.show_page("reseau", true);
        return true;
    }

    ui::PageHost& host;
    bool accepts_resources = false;
    int block_first_tick_ms = 0;  // the first tick while shown sleeps that long on the UI thread
    int builds = 0, before_rebuilds = 0;
    std::vector<QFrame*> frames;
    std::vector<bool> shows;
    std::vector<std::pair<int, bool>> ticks;
    std::vector<std::string> first_loads, resources;
};

// Two fake pages: the home page and a page with an alias and a first load.
struct FakeWindow {
    AppFixture fixture;
    // Set by the factories when the window builds its pages, and null until then. The window owns
    // the pages, and these pointers only observe them.
    FakePage* home = nullptr;
    FakePage* other = nullptr;
    std::unique_ptr<ui::HalvexApp> app;

    // Each entry holds a key, a French label, an English label, an icon name and a factory. Only
    // the second entry passes the trailing number.
    FakeWindow() {
        std::vector<ui::PageEntry> entries = {
            {"accueil", "Accueil", "Home", "home",
             [this](ui::HalvexApp& host) {
                 auto page = std::make_unique<FakePage>(host);
                 home = page.get();
                 return page;
             }},
            {"reseau", "Pare-feu", "Firewall", "network",
             [this](ui::HalvexApp& host) {
                 auto page = std::make_unique<FakePage>(host);
                 page->accepts_resources = true;
                 other = page.get();
                 return page;
             },
             120},
        };
        // The factories capture this, so a FakeWindow must stay at its address after construction,
        // or home and other would be set on a stale object.
        app = std::make_unique<ui::HalvexApp>(fixture.services(), std::move(entries));
    }
};

}  // namespace

class ShellTest : public QObject {
    Q_OBJECT
private slots:
    // The settings file is written before make() because the window reads it only while it is
    // being constructed.
    void english_labels_in_order() {
        AppFixture f;
        write_text(f.services().app_data_dir / "config.json", R"({"language":"en","theme":"blue"})");
        auto app = f.make();
        QCOMPARE(app->lang, std::string("en"));
        // "blue" is not a theme the window accepts, so it falls back to dark while the language
        // setting still applies.
        QCOMPARE(app->theme, std::string("dark"));
        QStringList labels;
        // Reads the labels in page_order, so the comparison also checks the sidebar order.
        for (const auto& key : app->page_order) labels << label_of(*app, key);
        QCOMPARE(labels, QStringList({"Home", "Email copier", "Diagnostic", "System", "Processes", "Downloads",
                                      "Firewall", "Uninstall", "Advanced tools", "Assistance"}));
        QCOMPARE(app->active_page, std::string("accueil"));
        QCOMPARE(app->windowTitle(), QString::fromUtf8("Velmora — 1.11"));
        QCOMPARE(app->version_badge->text(), QString("Velmora  |  1.11"));
    }

    // A language other than fr or en reads as French.
    void unknown_language_reads_french() {
        AppFixture f;
        write_text(f.services().app_data_dir / "config.json", R"({"language":"de"})");
        auto app = f.make();
        QCOMPARE(app->lang, std::string("fr"));
        QCOMPARE(label_of(*app, "accueil"), QString("Accueil"));
        // Constructing a window alone writes no placement file.
        QVERIFY(!std::filesystem::exists(f.services().app_data_dir / "window-placement-v1.json"));
    }

    // A selected button takes the accent colour and an unselected one the card colour. The
    // assistance button is the exception: selected, it blends accent 18 % toward warn.
    void sidebar_colours() {
        AppFixture f;
        auto app = f.make();
        const auto& C = app->COLORS;
        app->show_page("assistance");
        QCOMPARE(body_fill(*app, "assistance"), ui::qs(_mix_color(C["accent"], C["warn"], 0.18)));
        app->show_page("sante");
        QCOMPARE(body_fill(*app, "sante"), ui::qs(C["accent"]));
        // Selecting another page repaints the previous button, so only one button looks selected.
        QCOMPARE(body_fill(*app, "assistance"), ui::qs(C["card"]));
        // Hover over an unselected button lightens it and shows the small marker.
        app->sidebar_nav.nav_buttons.at("systeme").canvas->on_enter();
        // Hovering blends the card colour 5 % toward white and adds exactly one marker item.
        // Leaving restores the card colour and removes the marker.
        QCOMPARE(body_fill(*app, "systeme"), ui::qs(_mix_color(C["card"], "#ffffff", 0.05)));
        QCOMPARE(app->sidebar_nav.nav_buttons.at("systeme").canvas->find_withtag("marker").size(), std::size_t(1));
        app->sidebar_nav.nav_buttons.at("systeme").canvas->on_leave();
        QCOMPARE(body_fill(*app, "systeme"), ui::qs(C["card"]));
        QVERIFY(app->sidebar_nav.nav_buttons.at("systeme").canvas->find_withtag("marker").empty());
    }

    // Uses only FakePage, so every call counted here went through the Page interface.
    void pages_are_reached_through_the_contract_only() {
        FakeWindow w;
        ui::HalvexApp& app = *w.app;
        QCOMPARE(app.page_order, std::vector<std::string>({"accueil", "reseau"}));
        // The home page is filled and shown first; the other page fills its frame
        // later, without being shown (here, with no paint, after the fallback delay).
        QCOMPARE(w.home->builds, 1);
        QCOMPARE(w.home->shows, std::vector<bool>{false});
        QCOMPARE(w.other->builds, 0);
        // The other page's frame is filled after construction, within the 3 s timeout, and it
        // receives no on_show.
        QTRY_COMPARE_WITH_TIMEOUT(w.other->builds, 1, 3000);
        QVERIFY(w.other->shows.empty());
        QCOMPARE(w.home->builds, 1);

        // Aliases, unknown keys, and the resource view of the page that takes it.
        app.show_page("firewall");
        QCOMPARE(app.active_page, std::string("reseau"));
        QCOMPARE(w.other->shows, std::vector<bool>{false});
        QVERIFY(app.pages.at("reseau")->isVisibleTo(&app));
        QVERIFY(!app.pages.at("accueil")->isVisibleTo(&app));
        // An unknown key leaves the active page unchanged.
        app.show_page("nowhere");
        QCOMPARE(app.active_page, std::string("reseau"));
        // The request reaches FakePage::open_resource_view, which records "cpu" and shows "reseau"
        // again with resource_view true. That turns shows from {false} into {false, true}.
        app.open_resource_processes("cpu");
        QCOMPARE(w.other->resources, std::vector<std::string>{"cpu"});
        QCOMPARE(w.other->shows, (std::vector<bool>{false, true}));

        // The tick reaches every page, `shown` for the active one only.
        w.home->ticks.clear();
        w.other->ticks.clear();
        // One _tick raises tick_phase by one and passes the same new phase to every page, e.g. 7
        // becomes 8 for both pages.
        const int phase = app.tick_phase;
        app._tick();
        QCOMPARE(w.home->ticks, (std::vector<std::pair<int, bool>>{{phase + 1, false}}));
        QCOMPARE(w.other->ticks, (std::vector<std::pair<int, bool>>{{phase + 1, true}}));

        // The first load of the page's own entry, at its time.
        QTRY_COMPARE(w.other->first_loads.size(), std::size_t(1));
        QVERIFY(w.home->first_loads.empty());

        // A rebuild: before_rebuild, then build again into new frames; the page stays.
        QPointer<QFrame> old_frame = w.other->frames.back();
        app.switch_theme();
        QCOMPARE(w.home->before_rebuilds, 1);
        QCOMPARE(w.other->before_rebuilds, 1);
        // The shown page is rebuilt at once, while the home page's rebuild is deferred and needs
        // QTRY.
        QCOMPARE(w.other->builds, 2);  // the page shown is filled at once
        QTRY_COMPARE(w.home->builds, 2);
        QVERIFY(old_frame.isNull());
        QCOMPARE(w.other->frames.back(), app.pages.at("reseau"));
        QCOMPARE(app.active_page, std::string("reseau"));
        // After the rebuild the active page is shown again in its normal view, not resource view.
        QCOMPARE(w.other->shows.back(), false);
    }

    void real_pages_resource_view_and_aliases() {
        AppFixture f;
        auto app = f.make();
        // "moniteur" is an alias for the processes page.
        app->show_page("moniteur");
        QCOMPARE(app->active_page, std::string("processus"));
        QVERIFY(app->pages.at("processus")->isVisibleTo(app.get()));
        app->show_page("firewall");
        QCOMPARE(app->active_page, std::string("reseau"));
        QVERIFY(!app->pages.at("processus")->isVisibleTo(app.get()));
        // The real processes page accepts the resource view and becomes active.
        app->open_resource_processes("ram");
        QCOMPARE(app->active_page, std::string("processus"));
        // An unknown key is ignored without drawing or throwing.
        app->sidebar_nav.draw_nav_button("nowhere", true);  // ignored
    }

    void theme_switch_keeps_page_closes_tool_windows_and_saves() {
        FakeWindow w;
        ui::HalvexApp& app = *w.app;
        app.show_page("reseau");
        // Parented to the window but flagged Qt::Window, so it is a separate top-level window that
        // the theme switch must close and delete. The QPointer makes that deletion visible.
        QPointer<QWidget> tool = new QWidget(&app, Qt::Window);
        tool->show();
        // The theme switch replaces the content widget. The old one must be deleted, not kept
        // hidden.
        QPointer<QWidget> old_content = app.content;
        app.switch_theme();
        QCOMPARE(app.theme, std::string("light"));
        QCOMPARE(app.active_page, std::string("reseau"));
        QVERIFY(tool.isNull());
        QVERIFY(old_content.isNull());
        QCOMPARE(w.other->before_rebuilds, 1);
        QCOMPARE(app.content->palette().color(QPalette::Window).isValid(), true);
        // The new theme is saved to the settings file at once, not only on exit.
        Json saved = Json::parse(read_text(app.config.path()));
        QCOMPARE(QString::fromStdString(saved["theme"].get<std::string>()), QString("light"));
        QCOMPARE(ui::qs(app.COLORS["bg"]), QString("#edf1f7"));
    }

    void language_switch_resets_location_text() {
        AppFixture f;
        auto app = f.make();
        // The location text is set by hand. The language switch must replace it with the pending
        // text in the new language, English here.
        app->public_location->geo_text = "IP publique : 1.2.3.4";
        app->switch_language();
        QCOMPARE(app->public_location->geo_text, QString("Public IP: location pending"));
        QCOMPARE(label_of(*app, "accueil"), QString("Home"));
        Json saved = Json::parse(read_text(app->config.path()));
        QCOMPARE(QString::fromStdString(saved["language"].get<std::string>()), QString("en"));
    }

    void switches_apply_even_when_the_settings_cannot_be_written() {
        AppFixture f;
        auto app = f.make();
        const auto path = app->config.path();
        std::filesystem::remove(path);
        // With a folder in the file's place every save fails, but both switches must still take
        // effect and report the error.
        std::filesystem::create_directories(path);  // the save's rename cannot replace a folder
        app->switch_theme();
        app->switch_language();
        QCOMPARE(app->theme, std::string("light"));
        QCOMPARE(label_of(*app, "accueil"), QString("Home"));
        // One error dialog per failed save, possibly delivered later, hence QTRY. The check
        // accepts either language's wording because the language changes between the two saves.
        QTRY_COMPARE(f.dialogs.shown.size(), std::size_t{2});
        for (const auto& shown : f.dialogs.shown) {
            QCOMPARE(shown.kind, QString("error"));
            QVERIFY2(shown.text.contains("could not be saved") || shown.text.contains("pas pu"),
                     qPrintable(shown.text));
        }
    }

    void clock_follows_the_tick() {
        AppFixture f;
        auto app = f.make();
        const int phase = app->tick_phase;
        // Waits for at least two ticks, so the clock has been refreshed by the tick and not only
        // at startup.
        QTRY_VERIFY_WITH_TIMEOUT(app->tick_phase >= phase + 2, 3000);
        QVERIFY(!app->clock_text.isEmpty());
        // The canvas item shows the same text the window stores.
        QCOMPARE(app->clock_canvas->text_option(app->clock_time_item, "text"), app->clock_text);
    }

    void placement_round_trip_when_maximised() {
        AppFixture f;
        const auto file = f.services().app_data_dir / "window-placement-v1.json";
        // A maximised placement must be restored and written back unchanged.
        write_text(file, R"({"width":1300,"height":820,"x":10,"y":20,"maximized":true})");
        {
            auto app = f.make();
            QVERIFY(app->windowState() & Qt::WindowMaximized);
            // Closing saves the placement. The inner scope destroys the window before the file is
            // read again.
            app->close();
        }
        QCOMPARE(QString::fromStdString(read_text(file)),
                 QString(R"({"width":1300,"height":820,"x":10,"y":20,"maximized":true})"));
        // An unreadable file falls back to the default placement: 1280 wide at x 320, with a
        // minimum width of 1180.
        write_text(file, "garbage");
        auto app = f.make();
        QCOMPARE(app->normal_placement.width, 1280);
        QCOMPARE(app->normal_placement.x, 320);
        QCOMPARE(app->minimumWidth(), 1180);
    }

    void logo_click_opens_product_page() {
        AppFixture f;
        auto app = f.make();
        // The fixture records opened URLs instead of opening them.
        app->logo_canvas->on_press({1, 1});
        QCOMPARE(f.opened_urls, std::vector<std::string>({"https://127.0.0.1:9/velmora/"}));
    }

    void generated_images_and_brand_icons() {
        AppFixture f;
        auto app = f.make();
        ui::DrawKit& kit = app->kit;
        QImage clock = kit.create_clock_icon_photo(34);
        QCOMPARE(clock.size(), QSize(34, 34));
        // The clock icon is drawn on a transparent background, so its corner pixel has alpha 0.
        QCOMPARE(qAlpha(clock.pixel(0, 0)), 0);
        // The Trindle icon ships only as ICO; it is found and fitted in 32 × 32.
        ui::ImageRef trindle = kit.get_brand_icon("Trindle");
        QVERIFY(trindle);
        QVERIFY(trindle->width() <= 32 && trindle->height() <= 32);
        // A failed lookup is remembered. Two requests for the same missing name search only once,
        // so the counter rises by exactly one.
        const int before = kit.brand_icon_lookups();
        QVERIFY(!kit.get_brand_icon("No Such Program"));
        QVERIFY(!kit.get_brand_icon("No Such Program"));
        QCOMPARE(kit.brand_icon_lookups(), before + 1);
        // Switch images: made once per theme, then reused.
        ui::ImageRef dark_on = kit._make_switch_photo(58, 30, true);
        QCOMPARE(kit._make_switch_photo(58, 30, true), dark_on);
        app->switch_theme();
        ui::ImageRef light_on = kit._make_switch_photo(58, 30, true);
        QVERIFY(light_on != dark_on);
        app->switch_theme();
        QCOMPARE(kit._make_switch_photo(58, 30, true), dark_on);
        // A second round through both themes makes no new image.
        const std::size_t made = kit.switch_cache_size();
        app->switch_theme();
        QCOMPARE(kit._make_switch_photo(58, 30, true), light_on);
        app->switch_theme();
        QCOMPARE(kit.switch_cache_size(), made);
        // A request far below the usual size still comes back at 24 × 14.
        QCOMPARE(kit._make_switch_photo(3, 3, false)->size(), QSize(24, 14));
    }

    void missing_artwork_draws_replacements() {
        AppFixture f;
        ui::AppServices s = f.services();
        // Both resource folders point to a path with no artwork, so the window must draw its own
        // logo and icon.
        s.resources = {f.data.path() / "none", f.data.path() / "none"};
        ui::HalvexApp app(s);
        ui::Canvas& logo = *app.logo_canvas;
        QCOMPARE(logo.items().size(), std::size_t(4));
        QCOMPARE(*logo.kind(logo.items()[0]), ui::ItemKind::rectangle);
        // The coordinates are offsets from the point 36, 38, which puts the first rectangle at x
        // 17 to 28 and y 20 to 56.
        QCOMPARE(logo.item_coords(logo.items()[0]), std::vector<double>({36 - 19, 38 - 18, 36 - 8, 38 + 18}));
        // Even with no artwork the window icon is a non-null 32 × 32 image.
        QVERIFY(!app.kit.window_icon_image().isNull());
        QCOMPARE(app.kit.window_icon_image().size(), QSize(32, 32));
    }

    void tool_row_initials_without_icon() {
        AppFixture f;
        auto app = f.make();
        // With no icon, a one-word name shows its first letter, and a two-word name shows the
        // initials of both words.
        ui::ToolRow notepad(nullptr, app->kit, app->COLORS, "Notepad++", "Editor", "#22c55e", "Open", {});
        QVERIFY(!notepad.find_text("N").empty());
        ui::ToolRow chrome(nullptr, app->kit, app->COLORS, "Google Chrome", "Browser", "#3b82f6", "Open", {});
        QVERIFY(!chrome.find_text("GC").empty());
        int runs = 0;
        ui::ToolRow row(nullptr, app->kit, app->COLORS, "Zorvik", "Tools", "#3b82f6", "Open", [&] { ++runs; });
        QVERIFY(row.find_text("Z").empty());  // the maker's product has its own icon
        // A press runs the callback once and shows the pressed look at once. The look clears later
        // on its own, hence QTRY.
        row.on_press({5, 5});
        QCOMPARE(runs, 1);
        QVERIFY(row.pressed);
        QTRY_VERIFY(!row.pressed);
    }

    void only_the_window_itself_stops_the_load_sampler() {
        AppFixture f;
        // Fake counters and an hour-long interval, so the sampler spends the test asleep between
        // cycles.
        metrics::SystemMetrics system_metrics(std::make_unique<velmora::testing::FakeNativeCounters>(), nullptr,
                                              std::chrono::hours(1));
        ui::AppServices s = f.services();
        s.metrics = &system_metrics;
        auto app = std::make_unique<ui::HalvexApp>(s);
        QVERIFY(system_metrics.native_sampler_running());
        // Deleting the page and then erasing it keeps a dangling pointer out of the map. Removing
        // this page must not stop the sampler.
        delete app->pages.at("systeme");
        app->pages.erase("systeme");
        // Gives any deferred deletion time to run before the sampler is checked.
        QTest::qWait(20);
        QVERIFY(system_metrics.native_sampler_running());
        // The sampler sleeps for an hour between cycles: ending it must wake it, or
        // this reset would hang the suite past its time limit.
        app.reset();
        QVERIFY(!system_metrics.native_sampler_running());
    }

    void self_test_reports_pages_and_failures() {
        // The self-test reads from and writes to the single application object, so errors left by
        // one run must be cleared before the next.
        auto& application = *static_cast<ui::VelmoraApplication*>(QCoreApplication::instance());
        {
            AppFixture f;
            auto* app = new ui::HalvexApp(f.services(true));
            const auto report = f.data.path() / "report.json";
            // A clean run returns 0 and reports ten pages, no errors and the version.
            QCOMPARE(ui::run_self_test(application, *app, report, 300), 0);
            Json out = Json::parse(read_text(report));
            QCOMPARE(out["pages"].size(), std::size_t(10));
            QVERIFY(out["errors"].empty());
            QCOMPARE(QString::fromStdString(out["version"].get<std::string>()), QString("1.11"));
        }
        application.errors.clear();
        {
            AppFixture f;
            auto* app = new ui::HalvexApp(f.services(true));
            // The timer is parented to the window, so the exception is thrown while the window's
            // event is being handled. The application records it, and run_self_test then returns
            // 1.
            QTimer::singleShot(50, app, [] { throw std::runtime_error("broken callback"); });
            const auto report = f.data.path() / "report.json";
            QCOMPARE(ui::run_self_test(application, *app, report, 300), 1);
            Json out = Json::parse(read_text(report));
            QCOMPARE(out["errors"].size(), std::size_t(1));
            const Json& error = out["errors"][0];
            QCOMPARE(error.value("type", ""), std::string("std::runtime_error"));
            QCOMPARE(error.value("message", ""), std::string("broken callback"));
            // "where" names the kind of event that threw.
            QVERIFY2(QString::fromStdString(error.value("where", "")).startsWith("Timer event to "),
                     error.dump().c_str());
            QVERIFY(!std::filesystem::exists(f.services().app_data_dir / "window-placement-v1.json"));
        }
        application.errors.clear();
        // Turned off so that later slots run with error collection disabled.
        application.collect_errors = false;
    }

    // "frozen" comes from watching the UI thread: a page whose tick blocks for 3 s
    // makes it true, two pages that answer leave it false. The blocking page is
    // the last one shown, so it is the current page while the run waits.
    void self_test_reports_a_frozen_ui_thread() {
        auto& application = *static_cast<ui::VelmoraApplication*>(QCoreApplication::instance());
        // Runs once with answering pages and once with a page that blocks its first shown tick.
        for (const bool blocking : {false, true}) {
            AppFixture f;
            std::vector<ui::PageEntry> entries;
            for (const char* key : {"accueil", "reseau"}) {
                entries.push_back({key, key, key, "home", [blocking, key](ui::HalvexApp& host) {
                                       auto page = std::make_unique<FakePage>(host);
                                       if (blocking && std::string(key) == "reseau") page->block_first_tick_ms = 3000;
                                       return page;
                                   }});
            }
            auto* app = new ui::HalvexApp(f.services(true), std::move(entries));
            const auto report = f.data.path() / "report.json";
            // The blocking run gets 4000 ms so the 3 s block fits inside it. The other run needs
            // only 600 ms.
            QCOMPARE(ui::run_self_test(application, *app, report, blocking ? 4000 : 600), 0);
            Json out = Json::parse(read_text(report));
            // The default is the opposite of the expected value, so a report without the "frozen"
            // key fails the comparison.
            QCOMPARE(out.value("frozen", !blocking), blocking);
        }
        application.errors.clear();
        application.collect_errors = false;
    }

    void screenshots_render_every_page_theme_and_language() {
        AppFixture f;
        auto app = f.make(true);
        auto files = ui::render_screenshots(*app, f.data.path() / "shots");
        // Ten pages, the processes page's processor view, the advanced tools page
        // scrolled to its end, the PDF tools window and the IP configuration window per
        // theme and language; then the startup manager, Windows Update, the network
        // devices window, the IP window's plain copy, the PDF tools window once more and
        // the speed test sheet. The fixture has no file access, so no cleanup dialog.
        QCOMPARE(files.size(), std::size_t(62));
        // 14 images for each of the 2 themes and 2 languages give 56, and the 6 tool images bring
        // the total to 62.
        QImage first(QString::fromStdString(files.front().string()));
        QCOMPARE(first.size(), QSize(1280, 800));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "light-en-assistance.png"));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "dark-fr-processus-cpu.png"));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "light-fr-avances-menu.png"));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "tool-startup-manager.png"));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "tool-network-devices.png"));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "light-en-ip-config.png"));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "ip-config.png"));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "tool-windows-update.png"));
        QVERIFY(std::filesystem::exists(f.data.path() / "shots" / "tool-pdf-tools.png"));
        // The speed test sheet is rendered last, so it is the last file listed.
        QCOMPARE(files.back(), f.data.path() / "shots" / "tool-speed-test.png");
        QVERIFY(!QImage(QString::fromStdString(files.back().string())).isNull());
    }
};

int main(int argc, char** argv) {
    // Set before the application object is built, because Qt picks its platform at that point.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    ShellTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shell.moc"
