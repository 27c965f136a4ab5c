// The header's promotion banner against a local fake HTTPS site through the
// real HTTPS client: the refresh chain, the drawn banner, the click, the theme
// switch, the image limits and a quick close.
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <fstream>

#include "app_fixture.h"
#include "core/app/constants.h"
#include "core/app/resources.h"
#include "core/online/promotion.h"
#include "os/http_client_factory.h"
#include "testing/https/fake_https_server.h"
#include "ui/features/promotion.h"
#include "ui/shell/application.h"
#include "ui/widgets/canvas.h"

using namespace velmora;
using velmora::testing::AppFixture;
using velmora::testing::FakeHttpsServer;
using velmora::testing::Route;

namespace {

namespace fs = std::filesystem;

// Clicks on the banner are expected to open this address, and the tampering test later compares
// against it.
const std::string TARGET = "https://shop.test/offer";

// Encodes a solid-colour ARGB image of the given size as PNG bytes in memory, so each route and
// cache file holds a real, decodable PNG.
std::string png_of(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Computes the standard CRC-32 used by PNG chunks, bit by bit: the mask 0u - (crc & 1u) is all
// ones when the low bit is set, so the reflected polynomial is XORed in only then.
std::uint32_t crc32_of(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real PNG whose header now declares `width` × `height`, with a valid checksum.
std::string png_declaring(int width, int height) {
    // Starts from a valid 8 × 8 PNG, so only the declared size differs from the pixel data that
    // follows.
    std::string png = png_of(8, 8, Qt::red);
    // Writes v big-endian: i = 0 stores bits 24–31 at `at`, and i = 3 stores bits 0–7 at at + 3.
    auto put = [&png](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    };
    // After the 8-byte PNG signature and the IHDR length and type, the width sits at byte 16 and
    // the height at byte 20.
    put(16, static_cast<std::uint32_t>(width));
    put(20, static_cast<std::uint32_t>(height));
    // The IHDR checksum at byte 29 covers the 4-byte chunk type plus its 13 data bytes, that is 17
    // bytes from offset 12, so the reader sees a well-formed header declaring the new size.
    put(29, crc32_of(std::string_view(png).substr(12, 17)));
    return png;
}

Route body(std::string text) {
    Route r;
    r.body = std::move(text);
    return r;
}

void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The stream is opened without append, so each call replaces the previous file; the
    // image-reader test relies on this when it reuses one path.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The maker's site on one fake server: the configuration and two images.
struct Site {
    velmora::testing::TestCa ca;
    // Serves with a leaf certificate issued by the test CA, which the client below is told to
    // trust.
    FakeHttpsServer web{ca.leaf};
    std::unique_ptr<net::HttpClient> client;

    Site() {
        // The two images differ in colour and width, so the tests can tell from the pixels which
        // theme's image was drawn.
        web.route("/img/dark.png", body(png_of(800, 190, QColor("#2050c0"))));
        web.route("/img/light.png", body(png_of(792, 190, QColor("#f0c040"))));
        serve_config({{"image_url_dark", web.url("/img/dark.png")},
                      {"image_url_light", web.url("/img/light.png")},
                      {"target_url", TARGET},
                      {"updated_at", "2026-08-04T10:00:00+02:00"}});
        net::HttpClientOptions options;
        // Bypassing the system proxy keeps every request on the local fake server.
        options.use_system_proxy = false;
        options.extra_trust_anchor_pem = ca.ca_pem();
        client = os::make_http_client(options);
    }
    void serve_config(const Json& config, int status = 200) {
        Route r = body(config.dump());
        r.status = status;
        // A fixed ETag lets later attempts send If-None-Match and get 304 while the configuration
        // is unchanged.
        r.etag = "\"v1\"";
        web.route("/velmora/promo/config.json", r);
    }
    // Counts exact path matches over every request the server has logged so far.
    std::size_t requests_for(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : web.requests()) n += r.path == path;
        return n;
    }
};

struct Window {
    AppFixture fixture;
    std::unique_ptr<ui::HalvexApp> app;

    // With a null site the application keeps the fixture's default hosts and client; a resources
    // path replaces both resource locations, for example with an empty directory.
    explicit Window(Site* site, std::optional<fs::path> resources = std::nullopt) {
        ui::AppServices s = fixture.services();
        if (site) {
            s.web_hosts.website = site->web.url();
            s.http_client = site->client.get();
        }
        // Both members of the resources pair get the same directory.
        if (resources) s.resources = {*resources, *resources};
        app = std::make_unique<ui::HalvexApp>(std::move(s));
        app->resize(1500, 900);
        app->show();
    }
    ui::Promotion& promo() { return *app->promotion; }
    ui::Canvas& card() { return *app->promo_card; }
    // The promotion's configuration and banner are cached under the fixture's temporary data
    // directory, so each Window starts with an empty cache.
    fs::path cache() const { return fixture.data.path() / "Kestrane" / "Velmora 2026" / "promo"; }
    // The image item of the card, if it shows one.
    ui::ImageRef shown_image() {
        // Only the first image item counts: if it carries no image the result is null even when a
        // later item has one.
        for (int id : card().items()) {
            if (card().kind(id) != ui::ItemKind::image) continue;
            const ui::CanvasValue value = card().option(id, "image");
            const auto* image = value.image();
            return image ? *image : nullptr;
        }
        return nullptr;
    }
};

}  // namespace

class PromoTest : public QObject {
    Q_OBJECT
private slots:
    void the_banner_is_drawn_rounded_at_two_two_and_then_asked_with_304s() {
        Site site;
        Window w(&site);
        // A signature appears only after a refresh has completed, so it marks the end of the first
        // fetch.
        QTRY_VERIFY_WITH_TIMEOUT(w.promo().promo_signature.has_value(), 15000);
        QCOMPARE(w.promo().promo_target_url, TARGET);
        const auto items = w.card().items();
        QCOMPARE(items.size(), std::size_t(1));
        QCOMPARE(w.card().kind(items[0]), ui::ItemKind::image);
        // A single image item anchored at its north-west corner, at (2, 2).
        QCOMPARE(w.card().item_coords(items[0]), (std::vector<double>{2, 2}));
        QCOMPARE(w.card().text_option(items[0], "anchor"), QString("nw"));
        const ui::ImageRef banner = w.shown_image();
        QVERIFY(banner);
        // The 800 × 190 dark image is shown at 396 × 95.
        QCOMPARE(banner->size(), QSize(396, 95));
        // Transparent corners show that the banner is rounded, while the opaque centre keeps the
        // served colour; the dark image is chosen at start-up.
        for (QPoint corner : {QPoint(0, 0), QPoint(395, 0), QPoint(0, 94), QPoint(395, 94)})
            QCOMPARE(qAlpha(banner->pixel(corner)), 0);
        QCOMPARE(qAlpha(banner->pixel(198, 47)), 255);
        QCOMPARE(QColor(banner->pixel(198, 47)).name(), QString("#2050c0"));
        QVERIFY(fs::is_regular_file(w.cache() / "banner.png"));
        QVERIFY(fs::is_regular_file(w.cache() / "config.json"));

        // The chain goes on, one second apart; the unchanged configuration is
        // answered 304 and the image is not asked again.
        const int seen = w.promo().attempts_started;
        // Waits for two further attempts to finish, so at least one of them is a conditional
        // request after the first full fetch.
        QTRY_VERIFY_WITH_TIMEOUT(w.promo().attempts_started >= seen + 2 && !w.promo().attempt_running, 15000);
        QCOMPARE(site.requests_for("/img/dark.png"), std::size_t(1));
        const auto requests = site.web.requests();
        // Of the four or more requests, three come from the first fetch being followed by two
        // attempts; the last one must carry the ETag served earlier.
        QVERIFY(requests.size() >= 4);
        QCOMPARE(QString::fromStdString(requests.back().headers.at("if-none-match")), QString("\"v1\""));
        QCOMPARE(w.promo().last_delay_ms, PROMO_REFRESH_MS);
    }

    void one_click_opens_the_target_once_and_a_tampered_link_opens_the_home_page() {
        Site site;
        Window w(&site);
        QTRY_VERIFY_WITH_TIMEOUT(w.promo().promo_signature.has_value(), 15000);
        // (200, 50) lies inside the 396 × 95 banner drawn at (2, 2).
        QTest::mouseClick(&w.card(), Qt::LeftButton, {}, QPoint(200, 50));
        QCOMPARE(w.fixture.opened_urls, std::vector<std::string>{TARGET});
        // A file URL put in place of the target must not be opened; the click falls back to the
        // site's home page instead.
        w.promo().promo_target_url = "file:///C:/x.exe";
        QTest::mouseClick(&w.card(), Qt::LeftButton, {}, QPoint(200, 50));
        QCOMPARE(w.fixture.opened_urls.back(), site.web.url("/"));
        QCOMPARE(w.fixture.opened_urls.size(), std::size_t(2));
    }

    void after_a_theme_switch_the_next_attempt_fetches_the_light_image() {
        Site site;
        Window w(&site);
        QTRY_VERIFY_WITH_TIMEOUT(w.promo().promo_signature.has_value(), 15000);
        QCOMPARE(site.requests_for("/img/light.png"), std::size_t(0));
        w.app->switch_theme();
        // The rebuilt header starts from the cache, without a signature.
        QVERIFY(!w.promo().promo_signature.has_value());
        QVERIFY(w.shown_image());
        // The next completed attempt has to record the light image as its source and fetch it
        // exactly once.
        QTRY_VERIFY_WITH_TIMEOUT(w.promo().promo_signature.has_value(), 15000);
        QCOMPARE(w.promo().promo_signature->image_url, site.web.url("/img/light.png"));
        QCOMPARE(site.requests_for("/img/light.png"), std::size_t(1));
        QCOMPARE(QColor(w.shown_image()->pixel(198, 47)).name(), QString("#f0c040"));
    }

    void failures_back_off_and_a_success_returns_to_the_second() {
        Site site;
        // Every attempt fails with status 500 until the configuration is replaced below.
        site.serve_config(Json::object(), 500);
        Window w(&site);
        std::vector<int> delays;
        int counted = 0;
        // The lambda runs on each poll of QTRY; `counted` makes sure each finished attempt adds
        // its delay only once.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                if (w.promo().attempts_started > counted && !w.promo().attempt_running) {
                    counted = w.promo().attempts_started;
                    delays.push_back(w.promo().last_delay_ms);
                    if (delays.size() == 3)
                        site.serve_config({{"image_url", site.web.url("/img/dark.png")}, {"target_url", TARGET}});
                }
                return delays.size() >= 4;
            }(),
            30000);
        // The delay doubles after each failure (1000, 2000, 4000), and the successful attempt
        // brings it back to 1000.
        QCOMPARE(delays, (std::vector<int>{1000, 2000, 4000, 1000}));
        QVERIFY(w.promo().promo_signature.has_value());
    }

    void closing_during_a_stalled_image_download_is_quick() {
        Site site;
        Route stalled = body(png_of(800, 190, Qt::blue));
        // The server holds the image response for 60 s, far longer than the one-second close limit
        // checked below.
        stalled.stall_ms = 60000;
        site.web.route("/img/dark.png", stalled);
        Window w(&site);
        // Waiting for the request to reach the server makes sure the download is in flight when
        // the application is destroyed.
        QTRY_COMPARE_WITH_TIMEOUT(site.requests_for("/img/dark.png"), std::size_t(1), 15000);
        QVERIFY(w.promo().attempt_running);
        QElapsedTimer clock;
        clock.start();
        // Destroying the application must not wait for the stalled transfer to finish.
        w.app.reset();
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed()) + " ms"));
    }

    void the_image_reader_refuses_oversized_headers() {
        velmora::testing::TempDir dir;
        struct Case {
            const char* name;
            std::string bytes;
            bool loads;
        } cases[] = {
            {"4096 wide", png_of(4096, 4, Qt::green), true},
            {"4097 wide", png_of(4097, 4, Qt::green), false},
            {"4097 high", png_of(4, 4097, Qt::green), false},
            {"30000 x 30000 declared", png_declaring(30000, 30000), false},
            {"not an image", "<html></html>", false},
        };
        for (const Case& c : cases) {
            const fs::path file = dir.path() / "image.png";
            write_file(file, c.bytes);
            const QImage banner = ui::_load_promo_image(file);
            QVERIFY2(banner.isNull() != c.loads, c.name);
            // Any image that loads comes out at 396 × 95, whatever its aspect ratio, as the 4096 ×
            // 4 case shows.
            if (c.loads) QCOMPARE(banner.size(), QSize(396, 95));
        }
    }

    void start_up_uses_the_cache_only_within_its_limits() {
        // The application's own default banner, loaded through the same reader, is the fallback
        // the cases compare against.
        const fs::path default_file = fs::path(VELMORA_SOURCE_RESOURCES) / "kestrane_default_promo_banner.png";
        const QImage default_banner = ui::_load_promo_image(default_file);
        QVERIFY(!default_banner.isNull());
        const Json valid = {{"target_url", TARGET}};
        struct Case {
            const char* name;
            std::string config;
            std::string banner;
            bool cached;
            bool target;
        } cases[] = {
            {"cached banner", valid.dump(), png_of(800, 190, QColor("#123456")), true, true},
            {"banner too wide", valid.dump(), png_of(4097, 10, QColor("#123456")), false, true},
            {"config too long", "{\"target_url\":\"" + TARGET + "\",\"p\":\"" + std::string(262144, ' ') + "\"}",
             png_of(800, 190, QColor("#123456")), false, false},
        };
        for (const Case& c : cases) {
            // No site is given, so nothing is fetched and only the cache written below can be
            // used.
            Window w(nullptr);
            write_file(w.cache() / "config.json", c.config);
            write_file(w.cache() / "banner.png", c.banner);
            w.app->switch_language();  // a header build: the start-up choice again
            const ui::ImageRef shown = w.shown_image();
            QVERIFY2(shown, c.name);
            const QImage expected = c.cached ? ui::_load_promo_image(w.cache() / "banner.png") : default_banner;
            QVERIFY2(*shown == expected, c.name);
            QCOMPARE(w.promo().promo_target_url, c.target ? TARGET : std::string("https://127.0.0.1:9/"));
        }
    }

    void without_any_image_the_drawn_card_shows_and_opens_the_home_page() {
        velmora::testing::TempDir empty_resources;
        // Both resource locations point to an empty directory, so no default banner exists either.
        Window w(nullptr, empty_resources.path());
        QVERIFY(!w.shown_image());
        // Without any image the card draws its own text instead.
        QVERIFY(!w.card().find_text("Kestrane").empty());
        QVERIFY(!w.card().find_text(QString::fromUtf8("À DÉCOUVRIR")).empty());
        QTest::mouseClick(&w.card(), Qt::LeftButton, {}, QPoint(200, 50));
        QCOMPARE(w.fixture.opened_urls, std::vector<std::string>{"https://127.0.0.1:9/"});
    }
};

int main(int argc, char** argv) {
    // The offscreen platform must be set before the application object is created, so the tests
    // run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    PromoTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_promo.moc"
