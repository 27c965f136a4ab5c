/*
 * Shows the header's promotion banner and keeps it current. attach runs at each header build: it
 * bumps the generation, loads the bundled default banner, then the cached one when the start-up
 * choice allows, and draws. refresh_remote_promotion_async runs one refresh_attempt at a time on a
 * worker, which decodes any fetched banner there with QtBannerDecoder. The outcome is posted to
 * _apply_remote_promotion, which installs it only if no header build happened meanwhile and
 * schedules the next attempt with a delay that depends on consecutive failures.
 */
#include "ui/features/promotion.h"

#include <QImageReader>
#include <QPainter>
#include <QTimer>

#include <chrono>

#include "core/app/constants.h"
#include "core/app/platform.h"
#include "core/app/resources.h"
#include "core/net/http_client.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/draw/kit.h"
#include "ui/pages/page.h"
#include "ui/widgets/canvas.h"

namespace velmora::ui {

namespace {

namespace fs = std::filesystem;

constexpr int BANNER_WIDTH = 396;
constexpr int BANNER_HEIGHT = 95;
constexpr double BANNER_RADIUS = 13;
constexpr const char* KESTRANE_DEFAULT_PROMO_BANNER_FILE = "kestrane_default_promo_banner.png";

// Carries the decoded QImage through the core's BannerImage interface; the apply step recovers it
// with dynamic_cast.
class QtBanner : public online::BannerImage {
public:
    explicit QtBanner(QImage banner) : image(std::move(banner)) {}
    QImage image;
};

// Decodes on the refresh worker, so that the UI thread only installs.
class QtBannerDecoder : public online::BannerDecoder {
public:
    std::shared_ptr<const online::BannerImage> decode(const fs::path& file) const override {
        QImage banner = _load_promo_image(file);
        if (banner.isNull()) return nullptr;
        return std::make_shared<QtBanner>(std::move(banner));
    }
};

std::int64_t now_us() {
    using namespace std::chrono;
    // Microseconds since the epoch, the unit that startup_choice and RefreshInput::now_us take.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

struct Promotion::Finished {
    online::RefreshOutcome outcome;
    int generation = 0;
};

QImage _load_promo_image(const fs::path& file) {
    QImageReader reader(QString::fromStdString(path_to_utf8(file)));
    reader.setDecideFormatFromContent(true);
    // The header says how large the picture is; refuse before anything is allocated
    // for it. Formats that cannot say are refused too.
    const QSize declared = reader.size();
    // A file is refused when either declared side is above PROMO_MAX_IMAGE_SIDE, or when the
    // declared size is invalid or zero.
    if (!declared.isValid() || declared.isEmpty() || declared.width() > online::PROMO_MAX_IMAGE_SIDE ||
        declared.height() > online::PROMO_MAX_IMAGE_SIDE)
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull()) return {};
    // The picture is stretched to exactly 396 × 95 whatever its aspect ratio. The second
    // conversion keeps the ARGB32 layout that the pixel loop below reads as QRgb.
    QImage banner = image.convertToFormat(QImage::Format_ARGB32)
                        .scaled(BANNER_WIDTH, BANNER_HEIGHT, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32);
    QImage mask(BANNER_WIDTH, BANNER_HEIGHT, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0, 0, BANNER_WIDTH, BANNER_HEIGHT), BANNER_RADIUS, BANNER_RADIUS);
    }
    // Each pixel's alpha is multiplied by the mask's coverage. Inside the rounded rectangle the
    // coverage is 255, so alpha is unchanged. Outside a corner it is 0, so the pixel becomes
    // transparent. On an antialiased edge with coverage 128, an opaque pixel gets 255 × 128 / 255
    // = 128.
    for (int y = 0; y < BANNER_HEIGHT; ++y) {
        auto* line = reinterpret_cast<QRgb*>(banner.scanLine(y));
        const auto* cover = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < BANNER_WIDTH; ++x) {
            const QRgb c = line[x];
            line[x] = qRgba(qRed(c), qGreen(c), qBlue(c), qAlpha(c) * qAlpha(cover[x]) / 255);
        }
    }
    return banner;
}

Promotion::Promotion(PageHost& host_in)
    : host(host_in),
      site(online::maker_site(host_in.app_services().web_hosts)),
      cache_dir(online::promo_cache_dir(host_in.app_services().app_data_dir)),
      guard(std::make_unique<QObject>()),
      guard_pointer(guard.get()) {
    promo_target_url = site.website_url;
}

Promotion::~Promotion() {
    // The members go in reverse order: the worker is joined first, and it
    // returns soon because its requests see the cancel.
    cancel.cancel();
}

bool Promotion::show_banner_file(const fs::path& file) {
    QImage banner = _load_promo_image(file);
    if (banner.isNull()) return false;
    // A failed load leaves promo_image as it was; attach relies on this so the cached banner
    // replaces the default only when it loads.
    promo_image = std::make_shared<const QImage>(std::move(banner));
    return true;
}

void Promotion::attach(Canvas* card) {
    // Raising the generation makes any attempt started before this build install nothing. Clearing
    // the signature makes the next attempt ask for a banner again.
    ++generation;
    promo_card = card;
    promo_signature.reset();
    promo_image.reset();
    const online::StartupChoice choice = online::startup_choice(cache_dir, site, now_us(), online::mktime_local);
    show_banner_file(resource_path(host.app_services().resources, KESTRANE_DEFAULT_PROMO_BANNER_FILE));
    if (choice.cached_banner) show_banner_file(cache_dir / "banner.png");
    promo_target_url = choice.target;
    if (card) card->on_press = [this](QPointF) { open_promo_target(); };
    draw_promo_card();
}

void Promotion::draw_promo_card() {
    if (!promo_card) return;
    Canvas& c = *promo_card;
    c.delete_items("all");
    if (promo_image) {
        c.create_image(2, 2, {{"image", promo_image}, {"anchor", "nw"}});
        return;
    }
    _rounded_rect(c, 1, 2, 398, 97, 15, {{"fill", "#030b18"}, {"outline", host.color("accent")}});
    c.create_text(22, 27,
                  {{"text", QString::fromUtf8("À DÉCOUVRIR")},
                   {"anchor", "w"},
                   {"fill", host.color("accent")},
                   {"font", FontDesc{"Segoe UI", 7, "bold"}}});
    c.create_text(
        22, 56,
        {{"text", "Kestrane"}, {"anchor", "w"}, {"fill", "#ffffff"}, {"font", FontDesc{"Segoe UI", 17, "bold"}}});
    c.create_text(22, 81,
                  {{"text", "Les logiciels et services Kestrane"},
                   {"anchor", "w"},
                   {"fill", host.color("subtext")},
                   {"font", FontDesc{"Segoe UI", 8, ""}}});
}

void Promotion::open_promo_target() {
    const AppServices& services = host.app_services();
    if (!services.open_url) return;
    // A link that is not openable, or that is the store URI, falls back to the maker's home page.
    const bool web_page = online::openable_url(promo_target_url) && promo_target_url != online::store_uri();
    services.open_url(web_page ? promo_target_url : site.website_url);
}

void Promotion::refresh_remote_promotion_async() {
    net::HttpClient* client = host.app_services().http_client;
    // attempt_running is set only once the worker has started, which keeps at most one attempt in
    // flight. Without an HTTP client no chain starts.
    if (attempt_running || !client) return;
    online::RefreshInput input;
    input.site = site;
    input.cache_dir = cache_dir;
    input.theme = host.theme_name();
    input.current = promo_signature;
    input.now_us = now_us();
    input.local = online::mktime_local;
    const int started = generation;
    const QPointer<QObject> post_guard = guard_pointer;
    const bool running = workers.start([this, client, input, started, post_guard, state = conditional] {
        const QtBannerDecoder decoder;
        // The generation captured at start travels with the outcome, so the apply step can tell
        // whether the header was rebuilt meanwhile.
        Finished finished{online::refresh_attempt(*client, input, decoder, *state, cancel), started};
        safe_after(0, post_guard, [this, finished = std::move(finished)] { _apply_remote_promotion(finished); });
    });
    if (!running) return;
    attempt_running = true;
    ++attempts_started;
}

void Promotion::_apply_remote_promotion(const Finished& finished) {
    attempt_running = false;
    const online::RefreshOutcome& out = finished.outcome;
    // A success resets the failure count and each failure adds one, which feeds the next delay.
    failures_in_a_row = out.ok ? 0 : failures_in_a_row + 1;
    // A banner fetched for a header that has since been rebuilt (another theme)
    // is not shown; its signature is not kept, so the next attempt asks again.
    const auto* banner = out.banner ? dynamic_cast<const QtBanner*>(out.banner->image.get()) : nullptr;
    if (banner && finished.generation == generation) {
        promo_image = std::make_shared<const QImage>(banner->image);
        promo_target_url = online::openable_or(out.banner->link, site.website_url);
        promo_signature = out.banner->signature;
        draw_promo_card();
    }
    last_delay_ms = online::next_refresh_delay_ms(failures_in_a_row);
    // The timer is parented to guard, so a pending attempt is dropped once guard is destroyed.
    QTimer::singleShot(last_delay_ms, guard.get(), [this] { refresh_remote_promotion_async(); });
}

}  // namespace velmora::ui
