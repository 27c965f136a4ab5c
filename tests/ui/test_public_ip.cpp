// The public address and location line of the home page, against local fake
// HTTPS services (three echoes, five GeoIP) through the real HTTPS client.
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include "app_fixture.h"
#include "core/metrics/public_location.h"
#include "os/http_client_factory.h"
#include "testing/https/fake_https_server.h"
#include "ui/features/public_location.h"
#include "ui/pages/dashboard.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;
using velmora::testing::FakeHttpsServer;
using velmora::testing::Route;

namespace {

// Every echo service returns this address, and the GeoIP routes are built for it.
const char* const IP = "81.56.12.34";
// Lyon wins with 4 of 5 services because "lyon" and "LYON" agree with "Lyon"; only Paris
// disagrees.
const QString FRENCH_LINE = QString::fromUtf8(
    "IP publique IPv4 : 81.56.12.34 • Zone estimée : Lyon, Auvergne-Rhône-Alpes, France (4/5 services)");
const QString ENGLISH_LINE = QString::fromUtf8(
    "Public IP IPv4 : 81.56.12.34 • Estimated area : Lyon, Auvergne-Rhône-Alpes, France (4/5 services)");

Route json(std::string body) {
    Route r;
    r.body = std::move(body);
    return r;
}

// One fake HTTPS server answering as all eight services, each under its own prefix.
struct Services {
    velmora::testing::TestCa ca;
    FakeHttpsServer web{ca.leaf};
    net::WebServiceHosts hosts;
    std::unique_ptr<net::HttpClient> client;

    Services() {
        hosts.website = web.url();
        // Each service gets its own path prefix on the same server: /e1 to /e3 for the echoes, /g1
        // to /g5 for GeoIP.
        for (std::size_t i = 0; i < 3; ++i) hosts.echo[i] = web.url("/e" + std::to_string(i + 1));
        for (std::size_t i = 0; i < 5; ++i) hosts.geoip[i] = web.url("/g" + std::to_string(i + 1));
        // The three echoes answer in different formats: JSON, bare text, and key=value lines.
        web.route("/e1/", json(std::string(R"({"ip":")") + IP + "\"}"));
        web.route("/e2/", json(std::string(IP) + "\n"));
        web.route("/e3/cdn-cgi/trace", json(std::string("fl=1\nip=") + IP + "\n"));
        set_geo({});
        net::HttpClientOptions options;
        options.use_system_proxy = false;
        options.extra_trust_anchor_pem = ca.ca_pem();
        client = os::make_http_client(options);
    }
    // Lyon four times and Paris once, each answer as `shape` leaves it.
    void set_geo(const std::function<void(Route&)>& shape) {
        // The GeoIP paths come from the production URL builder, so the routes match whatever the
        // client will request; the five-entry city table assumes at most five URLs.
        const auto urls = metrics::geoip_request_urls(hosts, IP);
        const char* cities[] = {"Lyon", "Paris", "lyon", "Lyon", "LYON"};
        for (std::size_t i = 0; i < urls.size(); ++i) {
            const std::string fields =
                std::string(R"("city":")") + cities[i] + R"(","region":"Auvergne-Rhône-Alpes","country":"France")";
            // The third service nests its fields under "location", unlike the others.
            Route r = json(i == 2 ? "{\"location\":{" + fields + "}}" : "{" + fields + "}");
            if (shape) shape(r);
            // Drops the server's base URL from each full request URL to get the route path.
            web.route(urls[i].substr(web.url().size()), r);
        }
    }
    std::size_t requests_under(const std::string& prefix) const {
        std::size_t n = 0;
        // rfind with position 0 only tests whether the path starts with the prefix.
        for (const auto& r : web.requests()) n += r.path.rfind(prefix, 0) == 0;
        return n;
    }
};

struct Window {
    AppFixture fixture;
    std::unique_ptr<ui::HalvexApp> app;

    explicit Window(Services& services) {
        ui::AppServices s = fixture.services();
        s.web_hosts = services.hosts;
        s.http_client = services.client.get();
        app = std::make_unique<ui::HalvexApp>(std::move(s));
        app->resize(1500, 900);
        app->show();
    }
    ui::PublicLocation& location() { return *app->public_location; }
    QString ip_row() {
        // Reads the last "value"-tagged text on the home page's quick canvas, or an empty string
        // if there is none.
        auto& dash = velmora::testing::page_of<ui::Dashboard>(*app, "accueil");
        const auto ids = dash.quick_canvas->find_withtag("value");
        return ids.empty() ? QString() : dash.quick_canvas->text_option(ids.back(), "text");
    }
};

QString shots_dir() {
    // Screenshots go to a folder beside the test binary, which is created if missing.
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath("public-ip-screenshots");
    return dir.filePath("public-ip-screenshots");
}

}  // namespace

class PublicIpTest : public QObject {
    Q_OBJECT
private slots:
    void line_appears_after_900_ms_and_redraws_the_card() {
        Services services;
        QElapsedTimer clock;
        clock.start();
        Window w(services);
        // Sleeps until 700 ms after start-up, still short of the 900 ms mark when the first
        // request is due.
        QTest::qWait(std::max<int>(0, 700 - static_cast<int>(clock.elapsed())));
        // Timers never fire early: nothing was asked before the 900 ms mark.
        QCOMPARE(services.web.request_count(), std::size_t(0));
        QCOMPARE(w.location().geo_text, QString("IP publique : localisation en attente"));
        QTRY_COMPARE_WITH_TIMEOUT(w.location().geo_text, FRENCH_LINE, 15000);
        // Together with the zero-request check at 700 ms, this pins the first fetch to 900 ms or
        // later.
        QVERIFY(clock.elapsed() >= 900);
        QCOMPARE(w.location().public_ip, std::string(IP));
        // Only the first 30 characters are compared for the row drawn on the card.
        QCOMPARE(w.ip_row().left(30), FRENCH_LINE.left(30));
        // One full fetch asks each of the three echoes and each of the five GeoIP services once.
        QCOMPARE(services.requests_under("/e"), std::size_t(3));
        QCOMPARE(services.requests_under("/g"), std::size_t(5));
        // The cache went to the settings file too.
        const Json stored = w.app->settings().get("public_location_cache");
        QCOMPARE(QString::fromStdString(stored.value("ip", "")), QString(IP));
        QVERIFY(!w.location().public_location_loading);
    }

    void every_geoip_failing_reads_unavailable_and_keeps_the_address() {
        Services services;
        services.set_geo([](Route& r) { r.status = 503; });
        Window w(services);
        // An address set before the GeoIP answers come back must survive the failure of all of
        // them.
        w.location().public_ip = "198.51.100.7";
        QTRY_COMPARE_WITH_TIMEOUT(w.location().geo_text, QString("IP publique : localisation indisponible"), 15000);
        QCOMPARE(w.location().public_ip, std::string("198.51.100.7"));
        QCOMPARE(w.ip_row(), QString("IP publique : localisation indisponible"));
        QCOMPARE(services.requests_under("/g"), std::size_t(5));
    }

    void a_second_call_during_a_fetch_sends_nothing() {
        Services services;
        // Each GeoIP answer is delayed by 700 ms, which keeps the first fetch running while the
        // extra calls are made.
        services.set_geo([](Route& r) { r.delay_ms = 700; });
        Window w(services);
        QTRY_VERIFY_WITH_TIMEOUT(w.location().public_location_loading, 5000);
        // Neither a plain call nor a forced call starts a second fetch while one is already
        // running.
        w.location().refresh_public_location_async();
        w.location().refresh_public_location_async(true);
        QTRY_COMPARE_WITH_TIMEOUT(w.location().geo_text, FRENCH_LINE, 15000);
        QCOMPARE(w.location().fetches_started, 1);
        // The extra wait gives any late duplicate requests time to reach the server before
        // counting.
        QTest::qWait(300);
        QCOMPARE(services.requests_under("/e"), std::size_t(3));
        QCOMPARE(services.requests_under("/g"), std::size_t(5));
    }

    void language_switch_waits_then_shows_the_cached_english_line() {
        Services services;
        Window w(services);
        QTRY_COMPARE_WITH_TIMEOUT(w.location().geo_text, FRENCH_LINE, 15000);
        save(*w.app, "dark-fr-accueil.png");
        w.app->switch_theme();
        QTest::qWait(100);
        save(*w.app, "light-fr-accueil.png");

        w.app->switch_language();
        // Right after the language switch, the pending text is shown in the new language.
        QCOMPARE(w.location().geo_text, QString("Public IP: location pending"));
        QTRY_COMPARE_WITH_TIMEOUT(w.location().geo_text, ENGLISH_LINE, 15000);
        QCOMPARE(w.ip_row().left(30), ENGLISH_LINE.left(30));
        // The echoes are asked again after the switch, while the GeoIP result for the unchanged
        // address comes from the cache.
        QCOMPARE(services.requests_under("/e"), std::size_t(6));
        QCOMPARE(services.requests_under("/g"), std::size_t(5));  // served from the cache
        save(*w.app, "light-en-accueil.png");
        w.app->switch_theme();
        QTest::qWait(100);
        QCOMPARE(w.ip_row().left(30), ENGLISH_LINE.left(30));
        save(*w.app, "dark-en-accueil.png");
    }

    void closing_during_a_stalled_fetch_is_quick() {
        Services services;
        services.set_geo([](Route& r) { r.delay_ms = 60000; });
        Window w(services);
        // Waits until all five GeoIP requests are stalled on the server, so the fetch is still
        // running at close.
        QTRY_COMPARE_WITH_TIMEOUT(services.requests_under("/g"), std::size_t(5), 10000);
        QVERIFY(w.location().public_location_loading);
        QElapsedTimer clock;
        clock.start();
        w.app.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    }

private:
    static void save(ui::HalvexApp& app, const char* name) {
        const QString path = QDir(shots_dir()).filePath(name);
        // A failing QVERIFY here returns only from this helper; the test still records the
        // failure.
        QVERIFY(app.grab().save(path, "PNG"));
        qInfo("%s", qPrintable(path));
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    PublicIpTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_public_ip.moc"
