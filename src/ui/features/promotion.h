#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/net/cancel_token.h"
#include "core/online/promotion.h"
#include "ui/base/worker_threads.h"

namespace velmora::ui {

class Canvas;
class PageHost;

// The banner the header's 400 × 99 card shows: 396 × 95, rounded corners of
// radius 13 (the mask multiplied into the image's alpha), from an image file
// read by Qt's image readers. Null when the file is no image, declares more
// than 4096 px either way, or does not decode within Qt's allocation limit.
// Safe on any thread.
QImage _load_promo_image(const std::filesystem::path& file);

// The header's promotion banner; kept across rebuilds. Each header build runs
// the start-up choice from the cache (attach); a chain of refresh attempts,
// one at a time on workers, brings new banners, which the UI thread installs
// ready-made. A click opens the banner's link in the browser.
class Promotion : public QObject {
    Q_OBJECT
public:
    explicit Promotion(PageHost& host);
    // Cancels a running attempt (its requests end within a few hundred ms) and waits for it.
    ~Promotion() override;

    // The start-up choice for a freshly built header card: the default or the
    // cached banner and its link, no signature; binds the click and draws.
    void attach(Canvas* card);
    // Redraws the card: the banner at (2, 2), else the drawn card.
    void draw_promo_card();
    // Starts one refresh attempt unless one runs; when it ends, the next one is
    // scheduled (PROMO_REFRESH_MS later, longer after failures).
    void refresh_remote_promotion_async();
    // Opens promo_target_url, checked again (the maker's home page otherwise).
    void open_promo_target();

    // What the card shows and opens.
    std::shared_ptr<const QImage> promo_image;
    std::string promo_target_url;
    std::optional<online::PromoSignature> promo_signature;

    // The chain's state, for tests and measurements.
    int attempts_started = 0;
    int failures_in_a_row = 0;
    int last_delay_ms = 0;
    bool attempt_running = false;

private:
    struct Finished;
    void _apply_remote_promotion(const Finished& finished);
    bool show_banner_file(const std::filesystem::path& file);

    PageHost& host;
    online::MakerSite site;
    std::filesystem::path cache_dir;
    QPointer<Canvas> promo_card;
    // Header builds so far: an attempt started before the last one installs nothing.
    int generation = 0;
    net::CancelToken cancel = net::CancelToken::make();
    // Only the running attempt touches it (one at a time).
    std::shared_ptr<online::ConditionalConfig> conditional = std::make_shared<online::ConditionalConfig>();
    // Posts are dropped once this is gone.
    std::unique_ptr<QObject> guard;
    QPointer<QObject> guard_pointer;
    // Last member: its end joins the worker before the state it uses goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
