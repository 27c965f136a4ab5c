// The promotion banner's costs. BM_promo_chain_cpu runs the refresh chain for
// 60 s (one attempt each PROMO_REFRESH_MS, as the program does) against a
// local fake site whose configuration does not change, through this
// platform's HTTPS client, and prints the process CPU as a share of one core
// (the fake server's TLS work is in it too); goal: under 0.3 %.
// BM_promo_install prints the UI-thread time to install a decoded banner and
// redraw the header card; goal: under 5 ms.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <ctime>
#include <thread>

#include "core/app/constants.h"
#include "core/net/web_services.h"
#include "core/online/promotion.h"
#include "os/http_client_factory.h"
#include "qt_bench_main.h"
#include "testing/fake_environment.h"
#include "testing/https/fake_https_server.h"
#include "ui/app_fixture.h"
#include "ui/features/promotion.h"
#include "ui/widgets/canvas.h"

using namespace velmora;

namespace {

std::string banner_png() {
    QImage image(800, 190, QImage::Format_ARGB32);
    image.fill(QColor("#2050c0"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

struct Decoded : online::BannerImage {
    QImage image;
};

class Decoder : public online::BannerDecoder {
public:
    std::shared_ptr<const online::BannerImage> decode(const std::filesystem::path& file) const override {
        auto out = std::make_shared<Decoded>();
        out->image = ui::_load_promo_image(file);
        return out->image.isNull() ? nullptr : out;
    }
};

}  // namespace

static void BM_promo_chain_cpu(benchmark::State& state) {
    velmora::testing::TestCa ca;
    velmora::testing::FakeHttpsServer web(ca.leaf);
    velmora::testing::Route image;
    image.body = banner_png();
    web.route("/img/banner.png", image);
    velmora::testing::Route config;
    config.body = Json{{"image_url", web.url("/img/banner.png")}, {"target_url", "https://shop.test/"}}.dump();
    config.etag = "\"bench\"";
    web.route("/velmora/promo/config.json", config);
    net::HttpClientOptions options;
    options.use_system_proxy = false;
    options.extra_trust_anchor_pem = ca.ca_pem();
    auto client = os::make_http_client(options);
    velmora::testing::TempDir cache;
    net::WebServiceHosts hosts;
    hosts.website = web.url();
    online::RefreshInput input;
    input.site = online::maker_site(hosts);
    input.cache_dir = cache.path();
    input.theme = "dark";
    input.local = online::mktime_local;
    const Decoder decoder;
    online::ConditionalConfig conditional;
    const auto run_for = std::chrono::seconds(60);

    for (auto _ : state) {
        int attempts = 0, failures = 0;
        const std::clock_t cpu_start = std::clock();
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < run_for) {
            input.now_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
            const auto out = online::refresh_attempt(*client, input, decoder, conditional, net::CancelToken());
            if (out.banner) input.current = out.banner->signature;
            failures = out.ok ? 0 : failures + 1;
            ++attempts;
            std::this_thread::sleep_for(std::chrono::milliseconds(online::next_refresh_delay_ms(failures)));
        }
        const double wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu_s = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
        state.counters["attempts"] = attempts;
        state.counters["image_requests"] = 0;
        for (const auto& r : web.requests()) state.counters["image_requests"] += r.path == "/img/banner.png";
        state.counters["cpu_percent_of_a_core"] = 100.0 * cpu_s / wall_s;
        state.counters["goal_percent"] = 0.3;
    }
}
BENCHMARK(BM_promo_chain_cpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

static void BM_promo_install(benchmark::State& state) {
    velmora::testing::AppFixture fixture;
    auto app = fixture.make();
    app->resize(1500, 900);
    app->show();
    QCoreApplication::processEvents();
    velmora::testing::TempDir dir;
    const auto file = dir.path() / "banner.png";
    velmora::testing::write_text(file, banner_png());
    const QImage decoded = ui::_load_promo_image(file);
    ui::Promotion& promo = *app->promotion;
    for (auto _ : state) {
        // What the UI thread does with a banner the worker decoded: hold it, redraw, paint.
        promo.promo_image = std::make_shared<const QImage>(decoded);
        promo.draw_promo_card();
        app->promo_card->repaint();
    }
    state.counters["goal_ms"] = 5;
}
BENCHMARK(BM_promo_install)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return run_qt_benchmarks(argc, argv);
}
