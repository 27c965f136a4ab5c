// "Vérifier les mises à jour": the manifest served by a local fake of the
// maker's site (domain kestrane.test), the boxes through the scripted dialogs,
// and the links that reach the browser.
#include <QTest>

#include <fstream>

#include "app_fixture.h"
#include "core/online/update_check.h"
#include "os/http_client_factory.h"
#include "testing/fake_shell_open.h"
#include "testing/https/fake_https_server.h"
#include "ui/features/update_check.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;
using velmora::testing::FakeHttpsServer;
using velmora::testing::Route;

namespace {

// Exercises the update check end to end. A Site serves a chosen manifest over HTTPS signed by a
// throwaway CA. A Window builds the app wired to that site, to scripted dialogs and to a fake
// shell. Each test runs one check, then inspects the single box shown, the URLs handed to the
// shell and the requests the server saw. The data-driven case covers comparison with the installed
// 1.11, malformed manifests, and which download links are opened as given rather than replaced by
// the program page. Test builds and the store edition are checked to make no request at all.
const QString UPDATE_TITLE = QString::fromUtf8("Mise à jour Velmora");
// Every failing row shares this one text, whatever was wrong: a bad version, a bad status or a bad
// JSON shape.
const QString UNAVAILABLE = QString::fromUtf8("La vérification des mises à jour est momentanément indisponible.");

// The member order matters because web is built from ca.leaf, so ca must be constructed first.
struct Site {
    velmora::testing::TestCa ca;
    FakeHttpsServer web{ca.leaf};
    std::unique_ptr<net::HttpClient> client;

    Site() {
        net::HttpClientOptions options;
        options.use_system_proxy = false;
        // The leaf is signed by this throwaway CA, so the client can only verify the local server
        // if that CA is added as an extra anchor.
        options.extra_trust_anchor_pem = ca.ca_pem();
        client = os::make_http_client(options);
    }
    // Each call replaces the answer for the single manifest path; status defaults to 200, so most
    // tests pass only a body.
    void serve(std::string body, int status = 200) {
        Route r;
        r.body = std::move(body);
        r.status = status;
        web.route("/velmora/update.json", r);
    }
};

// The Window keeps only a raw pointer to the Site's client, so the Site must outlive it.
struct Window {
    AppFixture fixture;
    velmora::testing::FakeShellOpen shell;
    std::unique_ptr<ui::HalvexApp> app;

    explicit Window(Site& site, bool windows = true) {
        shell.windows = windows;
        ui::AppServices s = fixture.services();
        s.web_hosts.website = site.web.url();
        // The rows below show what passes against this domain: the exact host or its www
        // sub-domain over https. Other hosts, other sub-domains, user information, a trailing dot
        // and plain http all fall back to the program page.
        s.web_hosts.maker_domain = "kestrane.test";
        s.http_client = site.client.get();
        s.shell_open = &shell;
        app = std::make_unique<ui::HalvexApp>(std::move(s));
    }
    ui::UpdateCheck& check() { return *app->update_check; }
    std::vector<velmora::testing::ScriptedDialogs::Shown>& shown() { return fixture.dialogs.shown; }
    // Runs a check and waits for its box.
    bool run() {
        // Counting the boxes before the call lets run be used more than once. The answer may come
        // after check_velmora_update returns, so the wait polls for up to 15 s and returns false
        // on time-out.
        const std::size_t before = shown().size();
        check().check_velmora_update();
        return QTest::qWaitFor([&] { return shown().size() > before; }, 15000);
    }
};

}  // namespace

class UpdateCheckTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the manifest and status, then the kind and text of the one expected box. The
    // last column is what Yes must open: a full URL, "page" for the program page, or empty for
    // nothing.
    void manifest_answers_data() {
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("kind");  // the box: yes_no, info or error
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened");  // on Yes; "page" for the program page
        const QString offer =
            QString::fromUtf8("Une nouvelle version est disponible : %1.\n\nOuvrir la page de téléchargement ?");
        const QString current = QString::fromUtf8("Velmora est à jour.\n\nVersion installée : 1.11");
        auto row = [](const char* name, const char* manifest, int status, const char* kind, QString text,
                      const char* opened) {
            QTest::newRow(name) << QString::fromUtf8(manifest) << status << kind << text << opened;
        };
        row("1.12", "{\"version\":\"1.12\",\"download_url\":\"https://kestrane.test/dl/1.12\"}", 200, "yes_no",
            offer.arg("1.12"), "https://kestrane.test/dl/1.12");
        // 1.11.0 is expected to be offered over the installed 1.11, and a www host is kept as
        // given.
        row("1.11.0", "{\"version\":\"1.11.0\",\"download_url\":\"https://www.kestrane.test/dl\"}", 200, "yes_no",
            offer.arg("1.11.0"), "https://www.kestrane.test/dl");
        row("1.9", "{\"version\":\"1.9\"}", 200, "info", current, "");
        row("1.11", "{\"version\":\"1.11\"}", 200, "info", current, "");
        // A suffix, an empty string, a JSON number, status 500 and a non-object body all end in
        // the same error.
        row("2.0-beta", "{\"version\":\"2.0-beta\"}", 200, "error", UNAVAILABLE, "");
        row("empty", "{\"version\":\"\"}", 200, "error", UNAVAILABLE, "");
        row("a number", "{\"version\":1.12}", 200, "error", UNAVAILABLE, "");
        row("status 500", "{\"version\":\"1.12\"}", 500, "error", UNAVAILABLE, "");
        row("array", "[]", 200, "error", UNAVAILABLE, "");
        // From here the version is valid but the link is refused, so Yes opens the program page;
        // the last row shows that a missing link does the same.
        row("other host", "{\"version\":\"1.12\",\"download_url\":\"https://other.test/dl\"}", 200, "yes_no",
            offer.arg("1.12"), "page");
        row("other sub-domain", "{\"version\":\"1.12\",\"download_url\":\"https://evil.kestrane.test/dl\"}", 200,
            "yes_no", offer.arg("1.12"), "page");
        row("user information", "{\"version\":\"1.12\",\"download_url\":\"https://kestrane.test@evil/\"}", 200,
            "yes_no", offer.arg("1.12"), "page");
        row("final dot", "{\"version\":\"1.12\",\"download_url\":\"https://www.kestrane.test./\"}", 200, "yes_no",
            offer.arg("1.12"), "page");
        row("http", "{\"version\":\"1.12\",\"download_url\":\"http://kestrane.test/dl\"}", 200, "yes_no",
            offer.arg("1.12"), "page");
        row("absent", "{\"version\":\"1.12\"}", 200, "yes_no", offer.arg("1.12"), "page");
    }
    void manifest_answers() {
        QFETCH(QString, manifest);
        QFETCH(int, status);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, opened);
        Site site;
        site.serve(manifest.toStdString(), status);
        Window w(site);
        w.fixture.dialogs.yes_no_answers = {true};
        QVERIFY(w.run());
        QCOMPARE(w.shown().size(), std::size_t(1));
        QCOMPARE(w.shown()[0].kind, kind);
        QCOMPARE(w.shown()[0].text, text);
        QCOMPARE(w.shown()[0].title, kind == "error" ? QString("Velmora") : UPDATE_TITLE);
        // The fallback is resolved against this site's own URL, so "page" means /velmora/ on the
        // fake website.
        const std::string expected = opened == "page" ? site.web.url("/velmora/") : opened.toStdString();
        QCOMPARE(w.fixture.opened_urls,
                 expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
        // Each check makes exactly one request, with a user agent built from the installed
        // version.
        QCOMPARE(site.web.request_count(), std::size_t(1));
        QCOMPARE(QString::fromStdString(site.web.requests()[0].headers.at("user-agent")), QString("Velmora/1.11"));
    }

    void no_opens_nothing() {
        Site site;
        site.serve("{\"version\":\"1.12\",\"download_url\":\"https://kestrane.test/dl\"}");
        Window w(site);
        w.fixture.dialogs.yes_no_answers = {false};
        QVERIFY(w.run());
        QCOMPARE(w.shown()[0].kind, QString("yes_no"));
        QVERIFY(w.fixture.opened_urls.empty());
    }

    // This version is answered at once, with no wait. The pause afterwards gives any stray request
    // time to reach the server before it is counted.
    void a_test_build_asks_nothing() {
        Site site;
        Window w(site);
        w.check().app_version = "1.12-TEST";
        w.check().check_velmora_update();
        QCOMPARE(w.shown().size(), std::size_t(1));
        QCOMPARE(w.shown()[0].kind, QString("info"));
        QCOMPARE(w.shown()[0].title, QString("Velmora"));
        QCOMPARE(w.shown()[0].text,
                 QString::fromUtf8("Version de test indépendante. La version Microsoft Store reste inchangée."));
        QTest::qWait(200);
        QCOMPARE(site.web.request_count(), std::size_t(0));
        QVERIFY(w.fixture.opened_urls.empty());
    }

    // A fresh Site and Window on each pass reset the request count and the opened URLs. Both
    // passes show the same box, and only the Windows pass opens the store page.
    void the_store_edition_shows_its_message_then_the_store_page_on_windows_only() {
        for (bool windows : {true, false}) {
            Site site;
            Window w(site, windows);
            // Set after construction, which bypasses the marker file read at start-up.
            w.check().IS_STORE_BUILD = true;
            w.check().check_velmora_update();
            QCOMPARE(w.shown().size(), std::size_t(1));
            QCOMPARE(w.shown()[0].title, UPDATE_TITLE);
            QCOMPARE(w.shown()[0].text,
                     QString::fromUtf8(
                         "Les mises à jour de cette édition sont installées automatiquement par le Microsoft Store."));
            QCOMPARE(w.fixture.opened_urls,
                     windows ? std::vector<std::string>{"ms-windows-store://pdp/?ProductId=9ZPLQW3RKTVM"}
                             : std::vector<std::string>{});
            QTest::qWait(100);
            QCOMPARE(site.web.request_count(), std::size_t(0));
        }
    }

    // A store_build.json holding only {} is enough to set the flag; a second app built from the
    // default services shows it stays off without the file.
    void the_store_marker_is_read_from_the_resources_at_start() {
        velmora::testing::TempDir resources;
        std::ofstream(resources.path() / "store_build.json") << "{}";
        AppFixture fixture;
        ui::AppServices s = fixture.services();
        s.resources = {resources.path(), resources.path()};
        ui::HalvexApp with_marker(s);
        QVERIFY(with_marker.update_check->IS_STORE_BUILD);
        ui::HalvexApp without(fixture.services());
        QVERIFY(!without.update_check->IS_STORE_BUILD);
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    UpdateCheckTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_update_check.moc"
