/*
 * Draws the donation card on a canvas and makes its button respond to the mouse and keyboard.
 * Every state change (hover, press, release, resize) redraws the whole card. redraw recomputes the
 * button bounds from the current width and stores them, and the press and release handlers test
 * against those stored bounds, so a click is judged against the layout last drawn. The donate
 * callback runs on a release over the button that follows a press begun on it, or on Return, Enter
 * or Space while the card has focus.
 */
#include "ui/pages/donation_card.h"

#include <QPointer>

#include "core/app/palette.h"
#include "core/online/assistance_drawing.h"
#include "ui/draw/kit.h"

namespace velmora::ui {

namespace {

constexpr int CARD_HEIGHT = 92;

// Paints each square of a pixel cup as a rectangle filled and outlined in its own colour, all
// under one tag.
void draw_cup(Canvas& c, const std::vector<online::PixelSquare>& squares, const char* tag) {
    for (const online::PixelSquare& s : squares) {
        c.create_rectangle(s.x1, s.y1, s.x2, s.y2,
                           {{"fill", qs(s.color)}, {"outline", qs(s.color)}, {"width", 1}, {"tags", tag}});
    }
}

}  // namespace

DonationCard::DonationCard(QWidget* parent, const Colors& palette, const QString& title_in, const QString& text_in,
                           const QString& button_in, std::function<void()> donate_in)
    : Canvas(parent, static_cast<int>(online::CARD_MIN_WIDTH), CARD_HEIGHT, qs(palette["card"])),
      colors(palette),
      title(title_in),
      text(text_in),
      button_text(button_in),
      donate(std::move(donate_in)) {
    setFixedHeight(CARD_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    // StrongFocus lets the card take focus by Tab or click, and on_key depends on that focus to
    // receive the activation keys.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(button_text);
    on_resize = [this] { redraw(); };
    on_enter = [this] {
        hover = true;
        redraw();
    };
    on_leave = [this] {
        hover = false;
        redraw();
    };
    on_press = [this](QPointF p) {
        // A press outside the button leaves pressed false, so the release that follows does
        // nothing.
        if (!on_button(p)) return;
        pressed = true;
        redraw();
    };
    on_release = [this](QPointF p) {
        if (!pressed) return;
        // The pressed look is cleared on every release, including one that ends off the button,
        // before the hit test decides whether to act.
        pressed = false;
        redraw();
        if (!on_button(p)) return;
        // The callback is copied before it is called, so it runs whole even if it replaces or
        // clears donate; an empty one is skipped.
        if (const std::function<void()> run = donate) run();
    };
    on_key = [this](int key) {
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return;
        if (const std::function<void()> run = donate) run();
    };
    redraw();
}

bool DonationCard::on_button(QPointF p) const {
    return p.x() >= button.x1 && p.x() <= button.x2 && p.y() >= button.y1 && p.y() <= button.y2;
}

void DonationCard::redraw() {
    // Before the widget has a real size (width 1 or less), the configured width is used instead;
    // the result is passed through card_width.
    const double w = online::card_width(width() > 1 ? width() : configured_width());
    drawn_width = w;
    // on_button tests against these bounds, so they are refreshed before drawing and hold the
    // layout of the latest width.
    button = online::donation_button(w);
    retained_draw(this, [&] {
        delete_items("all");
        // On hover, the card background moves 5% toward white.
        const std::string fill = hover ? _mix_color(colors["card_soft"], "#ffffff", 0.05) : colors["card_soft"];
        _rounded_rect(*this, 0, 4, w - 2, 88, 14, {{"fill", qs(fill)}, {"outline", qs(colors["line"])}});

        const online::CoffeeBadge badge = online::coffee_badge(43, 46);
        _rounded_rect(*this, badge.outer.x1, badge.outer.y1, badge.outer.x2, badge.outer.y2, 18,
                      {{"fill", "#451a03"}, {"outline", "#f59e0b"}, {"width", 2}, {"tags", "badge"}});
        _rounded_rect(*this, badge.inner.x1, badge.inner.y1, badge.inner.x2, badge.inner.y2, 15,
                      {{"fill", "#92400e"}, {"outline", "#fed7aa"}, {"width", 1}, {"tags", "badge"}});
        create_rectangle(badge.bar.x1, badge.bar.y1, badge.bar.x2, badge.bar.y2,
                         {{"fill", "#fbbf24"}, {"outline", ""}, {"tags", "badge"}});
        draw_cup(*this, badge.cup, "badge_cup");

        create_text(86, 31,
                    {{"text", title},
                     {"anchor", "w"},
                     {"fill", qs(colors["text"])},
                     {"font", FontDesc{"Segoe UI", 12, "bold"}}});
        create_text(87, 55,
                    {{"text", text},
                     {"anchor", "w"},
                     {"fill", qs(colors["subtext"])},
                     {"font", FontDesc{"Segoe UI", 8, "bold"}},
                     {"width", online::donation_text_wrap(w)}});

        // Pressed darkens the button 10% toward black and takes priority over hover, which
        // lightens it 10% toward white; the outline stays a fixed shade 24% toward white.
        std::string body = colors["warn"];
        if (pressed)
            body = _mix_color(colors["warn"], "#000000", 0.10);
        else if (hover)
            body = _mix_color(colors["warn"], "#ffffff", 0.10);
        _rounded_rect(
            *this, button.x1, button.y1, button.x2, button.y2, 16,
            {{"fill", qs(body)}, {"outline", qs(_mix_color(colors["warn"], "#ffffff", 0.24))}, {"tags", "button"}});
        // The cup and the label sit at fixed offsets from the right edge (145 and 85 px), so they
        // move with the button as the card widens.
        draw_cup(*this, online::pixel_cup(w - 145, 45, 2), "button_cup");
        create_text(w - 85, 45,
                    {{"text", button_text},
                     {"fill", "#ffffff"},
                     {"font", FontDesc{"Segoe UI", 8, "bold"}},
                     {"tags", "button_text"}});
    });
}

}  // namespace velmora::ui
