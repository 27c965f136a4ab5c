#pragma once

namespace velmora::ui {

class Canvas;
class PageHost;

// The header's promotion card; kept across rebuilds. Until the remote banner is
// wired in, it draws the maker's card.
class Promotion {
public:
    explicit Promotion(PageHost& host) : host(host) {}

    // Draws the card on the header's 400 × 99 canvas.
    void draw_promo_card(Canvas& canvas);
    // Fetches the remote banner configuration; nothing is wired yet.
    void refresh_remote_promotion_async() {}

private:
    PageHost& host;
};

}  // namespace velmora::ui
