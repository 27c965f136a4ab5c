// The speed test window over a gated fake client: nothing is sent on opening,
// a run fills the cards through the 80 ms queue, a second click starts
// nothing, closing mid-run aborts the transfer, the previous runs and the
// themes.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include "app_fixture.h"
#include "core/net/http_client.h"
#include "core/tools/speed_test.h"
#include "ui/pages/advanced_tools.h"
#include "ui/shell/application.h"
#include "ui/tools/speed_metric_card.h"
#include "ui/tools/speed_test.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::AppFixture;

namespace {

// Answers every measure at once while open; while closed, each request waits
// for the gate or its cancel token. Records what it saw.
class GatedClient : public net::HttpClient {
public:
    // Passes 0 as the posted size, so answer treats it as a latency or download request: status
    // 200 whatever upload_status holds, and received is taken from a bytes= count or a 10Mb.dat
    // name in the URL.
    net::HttpResult get(const net::HttpRequest& request) override { return answer(request, 0); }
    // The body length becomes the posted size; a nonzero size selects upload_status and skips the
    // bytes= parsing, while an empty body is answered exactly like a get.
    net::HttpResult post(const net::HttpRequest& request, std::string_view body) override {
        return answer(request, body.size());
    }

    // Notifying under the lock makes every held request recheck its predicate: true releases all
    // of them at once, false only makes later requests wait.
    void set_open(bool value) {
        std::lock_guard<std::mutex> guard(lock);
        open = value;
        changed.notify_all();
    }
    // Counted on entry to answer, before any wait, so cancelled requests are included; a full run
    // is expected to reach 9.
    int requests() const {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
    // held rises before the wait and falls after it, so a request counts here as soon as it
    // enters, even if the gate then lets it straight through.
    int waiting() const {
        std::lock_guard<std::mutex> guard(lock);
        return held;
    }
    // Only requests that returned HttpError::cancelled, whether the cancel came before or during
    // the wait.
    int cancelled() const {
        std::lock_guard<std::mutex> guard(lock);
        return aborted;
    }
    // An answer status for the upload, 200 by default.
    int upload_status = 200;

private:
    // Each request registers its cancel callback, counts itself, blocks until the gate opens or
    // its token is cancelled, and then either counts an abort or builds a response.
    net::HttpResult answer(const net::HttpRequest& request, std::size_t posted) {
        // A cancel wakes the wait, as it aborts a real transfer (subscribed
        // before the lock: an earlier cancel wakes at once).
        const auto wake = request.cancel.on_cancel([this] {
            // Notifying under the same mutex means the wakeup cannot land between the waiter's
            // predicate check and its sleep, where it would be lost.
            std::lock_guard<std::mutex> inner(lock);
            changed.notify_all();
        });
        std::unique_lock<std::mutex> guard(lock);
        ++count;
        ++held;
        // The predicate is rechecked on each wakeup, so spurious wakeups and notifies meant for
        // other requests leave this one waiting.
        changed.wait(guard, [&] { return open || request.cancel.cancelled(); });
        --held;
        // Checked after the wait, so a cancel wins even when the gate opened at the same moment.
        if (request.cancel.cancelled()) {
            ++aborted;
            return net::HttpError::cancelled;
        }
        // For example, a post with a 1000-byte body while upload_status is 503 gets 503; any get
        // gets 200.
        net::HttpResponse response(posted ? upload_status : 200, "");
        const auto bytes = request.url.find("bytes=");
        // With a URL ending in ?bytes=25000000, the text after the six characters of "bytes=" is
        // parsed, giving 25000000; stoull stops at the first non-digit.
        if (posted == 0 && bytes != std::string::npos) response.received = std::stoull(request.url.substr(bytes + 6));
        // 10485760 is 10 × 1024 × 1024; this check also applies to posts and overrides any bytes=
        // value.
        if (request.url.find("10Mb.dat") != std::string::npos) response.received = 10485760;
        // Released before the progress callback, so a callback that calls back into this client
        // does not block on the same mutex.
        guard.unlock();
        // Progress is reported once, with the full sent and received totals.
        if (request.progress) request.progress(posted, response.received);
        return response;
    }

    // mutable so the const counters can lock it.
    mutable std::mutex lock;
    std::condition_variable changed;
    // Starts open, so every request answers at once unless a test closes the gate first.
    bool open = true;
    int count = 0, held = 0, aborted = 0;
};

// Members are destroyed in reverse declaration order, so app goes before client and fixture and
// can still reach them while it shuts down; window is a QPointer and becomes null once the window
// is deleted.
struct Speed {
    AppFixture fixture;
    GatedClient client;
    std::unique_ptr<ui::HalvexApp> app;
    QPointer<ui::SpeedTestWindow> window;

    // switch_theme is called once, only when the app's theme name differs from the requested one;
    // the themes test checks that the names then match.
    explicit Speed(const char* theme = "dark") {
        ui::AppServices services = fixture.services();
        // Every request the app makes goes through client, which answers without opening a
        // connection.
        services.http_client = &client;
        services.web_hosts.speed_test = "https://127.0.0.1:9";
        services.web_hosts.speed_latency_fallback = "https://127.0.0.1:9";
        services.web_hosts.speed_download_fallback = "https://127.0.0.1:9";
        app = std::make_unique<ui::HalvexApp>(services);
        if (std::string(theme) != app->theme_name()) app->switch_theme();
        app->show();
    }
    // The returned pointer is also kept in the QPointer, which the other helpers read.
    ui::SpeedTestWindow* open() {
        window = ui::open_speed_test(*app);
        return window;
    }
    // Dereferences window, so callers must have called open() first.
    QString status() const { return window->status->text(); }
    // False while the window is gone, so QTRY_VERIFY(finished()) keeps polling rather than
    // dereferencing a deleted window.
    bool finished() const { return window && !window->running; }
};

}  // namespace

class SpeedTestWindowTest : public QObject {
    Q_OBJECT
private slots:
    void opening_sends_nothing();
    void a_run_fills_the_cards_and_the_previous_line();
    void two_clicks_give_one_run();
    void closing_mid_run_is_clean();
    void the_main_window_ending_mid_run_is_clean();
    void themes_data();
    void themes();
    void the_advanced_tools_card_opens_it();
};

// After checking the static texts and sizes, it waits 400 ms with the gate open: any request sent
// without a click would then be counted.
void SpeedTestWindowTest::opening_sends_nothing() {
    Speed s;
    s.open();
    QVERIFY(s.window);
    QCOMPARE(s.window->windowTitle(), QString("Velmora — Test Internet"));
    QCOMPARE(s.window->size(), QSize(800, 510));
    QCOMPARE(s.window->minimumSize(), QSize(690, 470));
    QCOMPARE(s.status(), QString("Prêt. Aucun test ne démarre automatiquement."));
    QCOMPARE(s.window->ping_card->value(), QString("— ms"));
    QCOMPARE(s.window->download_card->value(), QString("— Mbit/s"));
    QCOMPARE(s.window->upload_card->value(), QString("— Mbit/s"));
    QCOMPARE(s.window->ping_card->caption(), QString("LATENCE HTTP"));
    QCOMPARE(s.window->download_card->caption(), QString("TÉLÉCHARGEMENT"));
    QCOMPARE(s.window->upload_card->caption(), QString("ENVOI"));
    QCOMPARE(s.window->ping_card->note(), QString("Mesure à la demande"));
    QCOMPARE(s.window->ping_card->height(), 145);
    QCOMPARE(s.window->start_button->text(), QString("Démarrer le test"));
    QCOMPARE(s.window->close_button->text(), QString("Fermer"));
    QCOMPARE(s.window->previous->text(), QString("Précédent : aucun test"));
    QCOMPARE(s.window->progress->value(), 0);
    auto* notice = s.window->findChild<QLabel*>("speed_notice");
    QVERIFY(notice);
    QCOMPARE(notice->text(), QString("Mesures HTTP indicatives, pas un débit maximal garanti.\nLe test utilise une "
                                     "petite quantité de données et des serveurs externes."));
    QTest::qWait(400);  // several turns of the queue
    QCOMPARE(s.client.requests(), 0);
    QVERIFY(s.window->start_button->isEnabled());
}

void SpeedTestWindowTest::a_run_fills_the_cards_and_the_previous_line() {
    Speed s;
    s.client.set_open(false);
    s.open();
    // The click runs step 1 synchronously, so the state just below is checked without waiting.
    s.window->start_button->click();
    // Step 1 at once, on the UI thread.
    QVERIFY(s.window->running);
    QVERIFY(!s.window->start_button->isEnabled());
    QCOMPARE(s.window->progress->value(), 30);
    QCOMPARE(s.status(), QString("Recherche du serveur de mesure le plus fiable…"));
    // QTRY_COMPARE polls with its default timeout until the worker thread has reached the gate.
    QTRY_COMPARE(s.client.waiting(), 1);
    // Opening releases the held request, and every later one answers at once.
    s.client.set_open(true);
    QTRY_VERIFY(s.finished());
    QCOMPARE(s.status(), QString("Test terminé — mesures effectuées via Cloudflare et Cloudflare."));
    QCOMPARE(s.window->progress->value(), 1000);
    QVERIFY(s.window->ping_card->value().endsWith(" ms"));
    QVERIFY(s.window->download_card->value().endsWith(" Mbit/s"));
    QVERIFY(s.window->upload_card->value().endsWith(" Mbit/s"));
    QVERIFY(s.window->upload_card->value() != "— Mbit/s");
    QVERIFY(s.window->ping_card->note().startsWith("Gigue : "));
    QVERIFY(s.window->start_button->isEnabled());
    // Nine requests: five latency, two downloads and two uploads, as two_clicks_give_one_run also
    // counts.
    QCOMPARE(s.client.requests(), 9);
    // The first run: nothing before it, and the tooltip holds it.
    QCOMPARE(s.window->previous->text(), QString("Précédent : aucun test"));
    QVERIFY(s.window->previous->toolTip().contains(s.window->download_card->value()));
    const QString first_download = s.window->download_card->value();

    // A second run, whose upload fails: the line now names the first.
    s.client.upload_status = 503;
    // upload_status only affects posts with a body, so latency and downloads still succeed on this
    // second run.
    s.window->start_button->click();
    QTRY_VERIFY(s.finished());
    QCOMPARE(s.window->upload_card->value(), QString("Indisponible"));
    QCOMPARE(s.status(), QString("Ping et téléchargement terminés via Cloudflare. Envoi indisponible : HTTP 503"));
    // The previous line is now expected to name the first run's download value.
    QVERIFY2(
        s.window->previous->text().startsWith("Précédent : ") && s.window->previous->text().contains(first_download),
        qPrintable(s.window->previous->text()));
    QCOMPARE(s.window->previous->toolTip().count("\n"), 2);  // the heading line and two runs
}

// Three attempts to start while one run is held at the gate; waiting and requests staying at 1 for
// 200 ms show that no second worker began.
void SpeedTestWindowTest::two_clicks_give_one_run() {
    Speed s;
    s.client.set_open(false);
    s.open();
    s.window->start_button->click();
    // QAbstractButton::click() does nothing on a disabled button, so calling start() directly
    // exercises the window's own guard against a second run.
    s.window->start();
    s.window->start_button->click();
    QTRY_COMPARE(s.client.waiting(), 1);
    QTest::qWait(200);
    QCOMPARE(s.client.waiting(), 1);
    QCOMPARE(s.client.requests(), 1);
    s.client.set_open(true);
    QTRY_VERIFY(s.finished());
    // A pause after the run ends, so a second run started late would still show up in the count.
    QTest::qWait(200);
    QCOMPARE(s.client.requests(), 9);  // 5 latency, 2 downloads, 2 uploads: one run
}

void SpeedTestWindowTest::closing_mid_run_is_clean() {
    Speed s;
    s.client.set_open(false);
    s.open();
    s.window->start_button->click();
    QTRY_COMPARE(s.client.waiting(), 1);
    s.window->close_button->click();
    // The transfer under way is aborted, the window goes, nothing follows.
    QTRY_COMPARE(s.client.cancelled(), 1);
    QTRY_VERIFY(!s.window);
    // Opening the gate after the close would let any later request through; requests staying at 1
    // shows none was sent.
    s.client.set_open(true);
    QTest::qWait(300);
    QCOMPARE(s.client.requests(), 1);
    QCOMPARE(s.client.waiting(), 0);
}

// No QTRY here: the worker must be joined and the speed window deleted by the time reset()
// returns.
void SpeedTestWindowTest::the_main_window_ending_mid_run_is_clean() {
    Speed s;
    s.client.set_open(false);
    s.open();
    s.window->start_button->click();
    QTRY_COMPARE(s.client.waiting(), 1);
    // The main window joins the worker as it goes: the wait ends by the cancel.
    s.app.reset();
    QVERIFY(!s.window);
    QCOMPARE(s.client.cancelled(), 1);
    QCOMPARE(s.client.waiting(), 0);
}

// QColor::name() yields lowercase #rrggbb, so the expected values are written that way.
void SpeedTestWindowTest::themes_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("secondary");
    QTest::newRow("dark") << "dark"
                          << "#141820"
                          << "#202734"
                          << "#f3f6fc"
                          << "#a8b5c9";
    QTest::newRow("light") << "light"
                           << "#f5f7fb"
                           << "#ffffff"
                           << "#172033"
                           << "#59687c";
}

void SpeedTestWindowTest::themes() {
    QFETCH(QString, theme);
    Speed s(theme.toStdString().c_str());
    QCOMPARE(QString::fromStdString(s.app->theme_name()), theme);
    s.open();
    QTEST(s.window->colors.background.name(), "background");
    QTEST(s.window->colors.surface.name(), "surface");
    QTEST(s.window->colors.text.name(), "text");
    QTEST(s.window->colors.secondary.name(), "secondary");
    // The card draws its surface; the window around it, the background.
    QTest::qWait(50);
    const QImage shot = s.window->grab().toImage();
    // Point (60, 100) in card coordinates lies inside the card, whose height is 145, and is mapped
    // into the window's coordinates to match the grabbed image.
    const QPoint card = s.window->ping_card->mapTo(s.window, QPoint(60, 100));
    QFETCH(QString, surface);
    QFETCH(QString, background);
    QCOMPARE(QColor(shot.pixel(card)).name(), surface);
    // (5, 5) sits in the window margin outside every card.
    QCOMPARE(QColor(shot.pixel(5, 5)).name(), background);
}

void SpeedTestWindowTest::the_advanced_tools_card_opens_it() {
    Speed s;
    s.app->show_page("avances");
    QTest::qWait(30);
    auto& page = velmora::testing::page_of<ui::AdvancedTools>(*s.app, "avances");
    page.launch_tool("Test Internet", "__speed_test__");
    ui::SpeedTestWindow* opened = nullptr;
    // Scans every top-level widget and keeps the last visible speed test window.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<ui::SpeedTestWindow*>(w); found && w->isVisible()) opened = found;
    }
    QVERIFY(opened);
    // Opening through the card must not send anything either.
    QTest::qWait(200);
    QCOMPARE(s.client.requests(), 0);
    // A run in one window is remembered by the next one.
    opened->start_button->click();
    // The gate is open by default, so the run completes without being released.
    QTRY_VERIFY(!opened->running);
    const QString download = opened->download_card->value();
    opened->close();
    // The short wait lets the first window hide; the scan below requires isVisible, so it picks
    // only the newly opened one.
    QTest::qWait(20);
    page.launch_tool("Test Internet", "__speed_test__");
    ui::SpeedTestWindow* again = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<ui::SpeedTestWindow*>(w); found && w->isVisible()) again = found;
    }
    QVERIFY(again);
    // The first window's result is expected to outlive it and appear in the next window's previous
    // line.
    QVERIFY2(again->previous->text().contains(download), qPrintable(again->previous->text()));
}

int main(int argc, char** argv) {
    // Set before the application object is built, because Qt chooses its platform plugin when the
    // application is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    SpeedTestWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_speed_test.moc"
