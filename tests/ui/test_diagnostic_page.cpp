// The diagnostic page: when runs start (and that only one runs), failures, the
// row and UAC card drawing, their clicks, and rebuilds by theme and language.
#include <QColor>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>

#include "diagnostic_fixture.h"
#include "ui/draw/kit.h"
#include "ui/shell/application.h"
#include "ui/widgets/canvas.h"
#include "ui/widgets/scroll_frame.h"

using namespace velmora;
using namespace velmora::ui;
using velmora::testing::DiagnosticFixture;

namespace {

// Checks that wait until released, counting their runs and what they were asked;
// they take the place of the page's own checks.
struct GatedChecks {
    // Guards open, runs and asked, which the check function changes on a worker thread while the
    // test thread reads them.
    std::mutex lock;
    std::condition_variable changed;
    // Once release() sets this it stays set, so every later run passes straight through.
    bool open = false;
    int runs = 0;
    std::vector<std::pair<std::string, double>> asked;
    // The fixture's real checks, which are called only after the gate opens.
    SystemChecks* inner = nullptr;

    // The page's run_checks now holds a lambda that captures this, so only runs started after
    // construction go through the gate, and the gate must outlive any run the page starts.
    GatedChecks(SystemChecks& checks, DiagnosticPage& page) : inner(&checks) { page.run_checks = function(); }

    std::function<std::vector<CheckRow>(const std::string&, bool, double)> function() {
        // The run is counted and its language and max age are recorded before it blocks, so the
        // test can see a run has begun while it is still held. The lock is released before the
        // real checks so count() is not blocked by them.
        return [this](const std::string& lang, bool force, double max_age) {
            std::unique_lock guard(lock);
            ++runs;
            asked.emplace_back(lang, max_age);
            changed.wait(guard, [&] { return open; });
            guard.unlock();
            return inner->get_system_checks(lang, force, max_age);
        };
    }
    // Sets the flag under the lock and wakes every waiter. Because the wait has a predicate, a
    // release that comes before a run starts waiting is not lost.
    void release() {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
    int count() {
        std::lock_guard guard(lock);
        return runs;
    }
};

// Reads the label named diagnostic_status_text inside the status frame; it gives an empty text
// when either the frame or the label is absent.
QString status_text(DiagnosticPage& page) {
    if (!page.system_status_frame) return {};
    auto* label = page.system_status_frame->findChild<QLabel*>("diagnostic_status_text");
    return label ? label->text() : QString();
}

// Gives the text of the first item with the tag, or an empty QString.
QString item_text(const Canvas& canvas, const char* tag) {
    const auto ids = canvas.find_withtag(tag);
    return ids.empty() ? QString() : canvas.text_option(ids.front(), "text");
}

// Counts only the entries that are not null, so cleared slots in row_canvases do not count.
int live_rows(const DiagnosticPage& page) {
    int n = 0;
    for (const auto& row : page.row_canvases) n += row ? 1 : 0;
    return n;
}

// Contrast ratio of a white label on `fill` (relative luminance, as for web text).
double white_label_contrast(const QString& fill) {
    // Converts one sRGB channel to linear light: at or below 0.03928 it is divided by 12.92,
    // otherwise it is raised to the power 2.4.
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor colour(fill);
    const double luminance = 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
                             0.0722 * linear(colour.blueF());
    // White has luminance 1, so the ratio is (1 + 0.05) / (L + 0.05). A black fill gives 21, and a
    // fill of luminance 0.3 gives exactly 3.0, the floor the theme test requires.
    return 1.05 / (luminance + 0.05);
}

// Shows the page and waits for the rows of its first run.
bool show_with_rows(HalvexApp& app, DiagnosticPage& page) {
    // 13 is the full set of rows the fixture's checks produce; the wait gives up after 10 s and
    // returns false.
    app.show_page("sante");
    return QTest::qWaitFor([&] { return live_rows(page) == 13; }, 10000);
}

}  // namespace

class DiagnosticPageTest : public QObject {
    Q_OBJECT
private slots:
    void opened_before_the_preload_ends_runs_once() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        GatedChecks gate(f.checks, page);
        // The start-up run begins at 850 ms; the page is opened while it runs.
        QTRY_COMPARE_WITH_TIMEOUT(gate.count(), 1, 3000);
        // The page is opened while the start-up run is still held, and the 200 ms wait shows it
        // starts no second run of its own.
        app->show_page("sante");
        QTest::qWait(200);
        QCOMPARE(gate.count(), 1);
        QCOMPARE(status_text(page), QString::fromUtf8("Lecture des informations système..."));
        gate.release();
        QTRY_COMPARE(live_rows(page), 13);
        QCOMPARE(gate.count(), 1);
        // Unforced and within the usual age: the start-up run may use a recent scan.
        QCOMPARE(gate.asked[0].second, VC_UNINSTALL_CACHE_MAX_AGE);
    }

    // The page's own run starts first. Waiting past the 850 ms preload and counting again shows
    // the preload did not add a run.
    void opened_at_once_runs_once_and_the_preload_stays_away() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        GatedChecks gate(f.checks, page);
        app->show_page("sante");
        QTRY_COMPARE(gate.count(), 1);
        QTest::qWait(1000);  // past the 850 ms preload
        QCOMPARE(gate.count(), 1);
        gate.release();
        QTRY_COMPARE(live_rows(page), 13);
        QTest::qWait(100);
        QCOMPARE(gate.count(), 1);
    }

    // The gate goes in after the first rows have arrived, so only the refresh runs pass through
    // it.
    void refresh_twice_runs_once() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        QVERIFY(show_with_rows(*app, page));
        GatedChecks gate(f.checks, page);
        QVERIFY(page.refresh_button);
        page.refresh_button->on_press(QPointF(5, 5));
        QTRY_COMPARE(gate.count(), 1);
        // The waiting text replaced the rows; a second press arrives while the run is under way.
        QCOMPARE(status_text(page), QString::fromUtf8("Lecture des informations système..."));
        // A second refresh during the held run is not queued: the count is still 1 after the wait
        // and after release.
        page.refresh_system_status();
        QTest::qWait(100);
        QCOMPARE(gate.count(), 1);
        gate.release();
        QTRY_COMPARE(live_rows(page), 13);
    }

    // The message comes from the exception's what(). The rows cached from the earlier successful
    // run stay, while diagnostic_loaded is false.
    void failed_run_shows_why_and_cached_rows_do_not_rerun() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        QVERIFY(show_with_rows(*app, page));
        const int runs = page.diagnostic_runs;
        page.run_checks = [](const std::string&, bool, double) -> std::vector<CheckRow> {
            throw std::runtime_error("registre illisible");
        };
        page.refresh_system_status();
        QTRY_COMPARE(status_text(page), QString("Diagnostic indisponible : registre illisible"));
        QVERIFY(!page.diagnostic_loaded);
        QCOMPARE(page.cached_system_checks.size(), 13u);
        // Shown again with cached rows: the failure stays, nothing runs.
        app->show_page("accueil");
        app->show_page("sante");
        QTest::qWait(100);
        // Only the failed refresh was added: showing the page again with rows in the cache starts
        // no run and keeps the failure text.
        QCOMPARE(page.diagnostic_runs, runs + 1);
        QCOMPARE(status_text(page), QString("Diagnostic indisponible : registre illisible"));
        // The refresh button stays on the failure, to try again.
        QVERIFY(page.refresh_button);
        // An exception that is not a std::exception, here an int, reads as "Erreur inconnue".
        page.run_checks = [](const std::string&, bool, double) -> std::vector<CheckRow> { throw 42; };
        page.refresh_button->on_press(QPointF(5, 5));
        QTRY_COMPARE(status_text(page), QString("Diagnostic indisponible : Erreur inconnue"));
        QCOMPARE(page.diagnostic_runs, runs + 2);
    }

    // With no rows cached after a failed first run, showing the page again does run the checks,
    // now with the working function.
    void failed_first_run_reruns_when_shown_again() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        page.run_checks = [](const std::string&, bool, double) -> std::vector<CheckRow> {
            throw std::runtime_error("x");
        };
        app->show_page("sante");
        QTRY_COMPARE(status_text(page), QString("Diagnostic indisponible : x"));
        page.run_checks = [&f](const std::string& lang, bool force, double age) {
            return f.checks.get_system_checks(lang, force, age);
        };
        app->show_page("accueil");
        QVERIFY(show_with_rows(*app, page));
    }

    void rows_draw_their_state_and_geometry() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        app->resize(1400, 900);
        app->show();
        // The page's own first run ends before these rows are drawn, so it cannot replace them.
        QVERIFY(show_with_rows(*app, page));
        // The three rows cover a good state, a warning with its own action and status texts, and
        // an "accent" state with empty texts.
        const std::vector<CheckRow> rows = {
            {"DirectX", "4.09", "good", {}, "", ""},
            {"Visual C++ 2010 x86", "10.0.30319", "warn", {}, "Mettre à jour", "Mise à jour disponible"},
            {"Visual C++ 2013 x64", "", "accent", {}, "", ""},
        };
        // The three rows replace the thirteen; the width check then waits until layout has given
        // the rows their real size.
        page.render_system_status(rows);
        QCOMPARE(live_rows(page), 3);
        QTRY_VERIFY(page.row_canvases[0]->width() > 720);
        Canvas& good = *page.row_canvases[0];
        Canvas& warn = *page.row_canvases[1];
        Canvas& other = *page.row_canvases[2];
        // QChar 10003 is the check mark; both the warning and the accent state show "!".
        QCOMPARE(item_text(good, "symbol"), QString(QChar(10003)));
        QCOMPARE(item_text(warn, "symbol"), QString("!"));
        QCOMPARE(item_text(other, "symbol"), QString("!"));
        // Missing status and action texts fall back to the catalogue.
        QCOMPARE(item_text(good, "value"), QString::fromUtf8("Installé - 4.09"));
        QCOMPARE(item_text(other, "value"), QString::fromUtf8("À installer - "));
        QCOMPARE(item_text(warn, "value"), QString::fromUtf8("Mise à jour disponible - 10.0.30319"));
        QCOMPARE(item_text(good, "action"), QString::fromUtf8("Télécharger"));
        QCOMPARE(item_text(warn, "action"), QString::fromUtf8("Mettre à jour"));

        // ax is the action column's left edge. For example, at w = 800: ax = 662, the value starts
        // at int(800 × 0.46) = 368 with width max(662 − 368 − 12, 150) = 282, and the action sits
        // at int((662 + 784) / 2) = 723.
        const double w = warn.width();
        const double ax = w - 124 - 14;
        const auto value = warn.find_withtag("value").front();
        QCOMPARE(warn.item_coords(value)[0], static_cast<double>(static_cast<int>(w * 0.46)));
        QCOMPARE(warn.option(value, "width").to_number(), std::max(ax - static_cast<int>(w * 0.46) - 12, 150.0));
        const auto action = warn.find_withtag("action").front();
        QCOMPARE(warn.item_coords(action)[0], static_cast<double>(static_cast<int>((ax + w - 16) / 2)));
        QCOMPARE(warn.text_option(action, "fill"), QString::fromStdString(app->colors()["accent"]));
        // Entering the row turns the action text #fde68a, and leaving restores the accent colour.
        warn.on_enter();
        QCOMPARE(warn.text_option(warn.find_withtag("action").front(), "fill"), QString("#fde68a"));
        warn.on_leave();
        QCOMPARE(warn.text_option(warn.find_withtag("action").front(), "fill"),
                 QString::fromStdString(app->colors()["accent"]));
    }

    void uac_card_states_and_clicks() {
        DiagnosticFixture f;
        // EnableLUA is set to 0 before the window is built, so the first scan reads UAC as off.
        f.registry.set(RegistryHive::local_machine, UAC_POLICY_KEY, "EnableLUA", RegistryValue::dword(0));
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        app->resize(1400, 900);
        app->show();
        QVERIFY(show_with_rows(*app, page));
        QVERIFY(page.uac_card);
        QTRY_VERIFY(page.uac_card->width() > 720);
        Canvas& card = *page.uac_card;
        QCOMPARE(item_text(card, "symbol"), QString("i"));
        QCOMPARE(item_text(card, "state"), QString::fromUtf8("Désactivé dans Windows — réglage utilisateur"));
        const double w = card.width();
        // The off button spans w − 226 to w − 122 (104 px) and the on button starts at w − 112,
        // which leaves a 10 px gap between them.
        QCOMPARE(page.uac_off_bounds->x1, w - 226);
        QCOMPARE(page.uac_off_bounds->x2, w - 122);
        QCOMPARE(page.uac_on_bounds->x1, w - 112);
        QCOMPARE(page.uac_on_bounds->y2, 49.0);

        // Between the two buttons: nothing at all.
        page.uac_click(QPointF(w - 117, 35));
        QVERIFY(!page.uac_pressed);
        QTest::qWait(50);
        QVERIFY(f.dialogs.shown.empty());
        // Hover follows the pointer and leaves with it.
        page.uac_motion(QPointF(w - 60, 35));
        QCOMPARE(page.uac_hover, std::optional<std::string>("on"));
        page.uac_leave();
        QVERIFY(!page.uac_hover);
        // "Off" while UAC is off already: the saved-setting box, pressed look for a moment.
        page.uac_click(QPointF(w - 170, 35));
        QCOMPARE(page.uac_pressed, std::optional<std::string>("off"));
        QTRY_COMPARE(f.boxes("info").size(), 1u);
        QVERIFY(f.boxes("info")[0].text.startsWith(QString::fromUtf8("Ce réglage est déjà enregistré.")));
        QTRY_VERIFY(!page.uac_pressed);
        // "On": the question (answered no).
        page.uac_click(QPointF(w - 60, 35));
        QTRY_COMPARE(f.boxes("yes_no").size(), 1u);

        // The card is redrawn from the cached rows with no new run, yet it reflects the changed
        // registry value.
        f.registry.set(RegistryHive::local_machine, UAC_POLICY_KEY, "EnableLUA", RegistryValue::dword(1));
        page.render_system_status(page.cached_system_checks);
        QCOMPARE(item_text(*page.uac_card, "symbol"), QString(QChar(10003)));
        QCOMPARE(item_text(*page.uac_card, "state"), QString("Actif"));
    }

    void row_click_and_keyboard_run_the_action() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        QVERIFY(show_with_rows(*app, page));
        // DirectX opens its download page.
        page.row_canvases[0]->on_press(QPointF(100, 20));
        QTRY_COMPARE(f.opened_urls.size(), 1u);
        QVERIFY(QString::fromStdString(f.opened_urls[0]).endsWith("/en-us/download/details.aspx?id=35"));
        // A runtime row asks to install its own package; the keyboard does the same.
        page.row_canvases[12]->on_key(Qt::Key_Return);
        QTRY_COMPARE(f.boxes("yes_no").size(), 1u);
        QVERIFY(f.boxes("yes_no")[0].text.contains("\n2015-2022 x64\n"));
        page.row_canvases[1]->on_press(QPointF(100, 20));
        QTRY_COMPARE(f.boxes("yes_no").size(), 2u);
        QVERIFY(f.boxes("yes_no")[1].text.contains("\n2005 x86\n"));
    }

    void theme_switch_redraws_without_a_run_and_keeps_the_symbols() {
        DiagnosticFixture f;
        // The test treats a false return from load_json_file as a successful load.
        QVERIFY(!f.registry.load_json_file(std::string(VELMORA_FIXTURES) + "/registry/windows11.json"));
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        QVERIFY(show_with_rows(*app, page));
        auto symbols = [&] {
            QStringList out;
            for (const auto& row : page.row_canvases) out << item_text(*row, "symbol");
            return out;
        };
        // Symbols taken in the starting theme, for comparison after the switch.
        const QStringList dark = symbols();
        // The neutral button's white label stays readable in either theme.
        auto refresh_contrast = [&] {
            auto* button = qobject_cast<SoftButton*>(page.refresh_button.data());
            return button ? white_label_contrast(button->body_fill()) : 0.0;
        };
        QVERIFY2(refresh_contrast() >= 3.0, qPrintable(QString::number(refresh_contrast())));
        QVERIFY(dark.contains(QString(QChar(10003))));
        QVERIFY(dark.contains("!"));
        const int runs = page.diagnostic_runs;
        // Switching to light rebuilds the 13 rows from the cache: the run counter stays the same
        // and so do the symbols.
        app->switch_theme();
        QCOMPARE(app->theme, std::string("light"));
        QTRY_COMPARE(live_rows(page), 13);
        QTest::qWait(100);
        QCOMPARE(page.diagnostic_runs, runs);
        QCOMPARE(symbols(), dark);
        QTRY_VERIFY(page.refresh_button);
        QVERIFY2(refresh_contrast() >= 3.0, qPrintable(QString::number(refresh_contrast())));
        // The discs take the light palette's colours.
        const auto disc = page.row_canvases[0]->items()[1];
        QCOMPARE(page.row_canvases[0]->text_option(disc, "fill"), QString::fromStdString(app->colors()["good"]));
    }

    void language_switch_translates_from_the_last_scan() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        QVERIFY(show_with_rows(*app, page));
        GatedChecks gate(f.checks, page);
        // The French rows return at once from the last scan. The English run that follows asks for
        // "en" with an infinite max age, so a cached scan of any age may serve it.
        app->switch_language();
        // The French rows come back at once; the English ones are made on a worker.
        QTRY_COMPARE(live_rows(page), 13);
        QCOMPARE(item_text(*page.row_canvases[1], "value").left(11), QString::fromUtf8("À installer"));
        QTRY_COMPARE(gate.count(), 1);
        QCOMPARE(gate.asked[0].first, std::string("en"));
        QCOMPARE(gate.asked[0].second, std::numeric_limits<double>::infinity());
        gate.release();
        // Once released, the rows read in English and the cached language is "en"; no further run
        // follows.
        QTRY_COMPARE(item_text(*page.row_canvases[1], "value").left(7), QString("Install"));
        QCOMPARE(page.cached_checks_lang, std::string("en"));
        QTest::qWait(100);
        QCOMPARE(gate.count(), 1);
    }

    void windows11_machine_shows_checked_rows() {
        DiagnosticFixture f;
        QVERIFY(!f.registry.load_json_file(std::string(VELMORA_FIXTURES) + "/registry/windows11.json"));
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        // Tall enough for the UAC card, all 13 rows and both buttons at once.
        app->setMinimumSize(0, 0);
        app->resize(1280, 1010);
        app->show();
        QVERIFY(show_with_rows(*app, page));
        QTest::qWait(100);
        // At least 6 of the rows must show a check mark, and the UAC card one as well.
        int marks = 0;
        for (const auto& row : page.row_canvases) marks += item_text(*row, "symbol") == QString(QChar(10003));
        QVERIFY(marks >= 6);
        QCOMPARE(item_text(*page.uac_card, "symbol"), QString(QChar(10003)));
        // The screenshot is saved next to the test executable and read back to confirm it is a
        // valid image; its path is logged.
        const QString path = QDir(QCoreApplication::applicationDirPath()).filePath("diagnostic-windows11.png");
        const QImage image = app->grab().toImage();
        QVERIFY(image.save(path));
        QVERIFY(!QImage(path).isNull());
        qInfo("%s", qPrintable(path));
    }
};

int main(int argc, char** argv) {
    // The offscreen platform is set before the application is built, so the page draws without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmoraApplication app(argc, argv);
    DiagnosticPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_diagnostic_page.moc"
