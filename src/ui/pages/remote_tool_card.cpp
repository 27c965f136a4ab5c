/*
 * Draws a clickable card for a remote-assistance tool with its brand icon or an initials circle,
 * its name, a download line and an open button, and runs the given command when clicked or
 * activated from the keyboard. The constructor wires the Canvas callbacks to the hover and pressed
 * flags, and each change of these flags or of the size calls redraw(), which clears and repaints
 * every item in one retained_draw pass. After a press the pressed shade stays for a short timer
 * before the normal look returns.
 */
#include "ui/pages/remote_tool_card.h"

#include <QPointer>
#include <QTimer>

#include "core/app/palette.h"
#include "core/draw/shapes.h"
#include "core/online/assistance_drawing.h"
#include "ui/draw/kit.h"

namespace velmora::ui {

namespace {
// The card's fixed height, also passed to Canvas as its initial height.
constexpr int CARD_HEIGHT = 72;
// How long the pressed shade stays after a press, in milliseconds.
constexpr int PRESSED_MS = 120;
}  // namespace

RemoteToolCard::RemoteToolCard(QWidget* parent, DrawKit& kit, const Colors& palette, const std::string& name_in,
                               const std::string& initials_in, const std::string& color_in, const QString& download,
                               const QString& open, std::function<void()> command_in)
    : Canvas(parent, static_cast<int>(online::CARD_MIN_WIDTH), CARD_HEIGHT, qs(palette["card"])),
      colors(palette),
      name(name_in),
      initials(initials_in),
      color(color_in),
      download_text(download),
      open_text(open),
      command(std::move(command_in)) {
    setFixedHeight(CARD_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QString::fromStdString(name));
    // Without a brand icon, redraw() falls back to the coloured initials circle.
    icon = kit.get_brand_icon(name);
    on_resize = [this] { redraw(); };
    on_enter = [this] {
        hover = true;
        redraw();
    };
    on_leave = [this] {
        hover = pressed = false;
        redraw();
    };
    on_press = [this](QPointF) {
        pressed = true;
        redraw();
        // The command may close the window and this card with it.
        const QPointer<RemoteToolCard> self(this);
        // The command is copied before the call, so running it does not depend on a member of a
        // card the command may destroy.
        if (const std::function<void()> run = command) run();
        if (!self) return;
        // The timer is tied to this card, so Qt drops it if the card is deleted before it fires.
        QTimer::singleShot(PRESSED_MS, this, [this] {
            pressed = false;
            redraw();
        });
    };
    on_key = [this](int key) {
        // Return, Enter and Space act like a click, with the same pressed feedback.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) on_press(QPointF());
    };
    redraw();
}

// The light greys are made for the dark cards; on a light card they would
// vanish, so the light theme uses its own secondary text colour.
std::string RemoteToolCard::download_text_color() const {
    if (light_theme) return hover ? colors["text"] : colors["subtext"];
    return hover ? "#e5e7eb" : "#d8dee8";
}

void RemoteToolCard::redraw() {
    // Before layout the widget width can be 1 or less, so the configured width is used instead;
    // online::card_width turns either into the drawing width, which is kept in drawn_width.
    const double w = online::card_width(width() > 1 ? width() : configured_width());
    drawn_width = w;
    retained_draw(this, [&] {
        // Every item is deleted first, so each redraw paints the card from scratch.
        delete_items("all");
        std::string fill = colors["card_soft"];
        // Hover lightens the fill and pressing darkens it, and the two can stack.
        if (hover) fill = _mix_color(fill, "#ffffff", 0.085);
        if (pressed) fill = _mix_color(fill, "#000000", 0.10);
        // The outline takes a tint of the tool's colour only on hover.
        const std::string outline = _mix_color(colors["soft_outline"], color, hover ? 0.18 : 0.0);
        _rounded_rect(*this, 0, 3, w - 2, 68, 12, {{"fill", qs(fill)}, {"outline", qs(outline)}, {"tags", "body"}});
        if (hover) {
            _rounded_rect(*this, 4, 6, w - 6, 32, 10, {{"fill", qs(_mix_color(fill, "#ffffff", 0.055))}});
            create_line({8, 67, w - 10, 67}, {{"fill", qs(_mix_color(color, "#ffffff", 0.22))}, {"width", 1}});
        }
        // The kit's brand icon, when present, replaces the initials circle and its text.
        if (icon) {
            create_image(34, 36, {{"image", icon}, {"tags", "icon"}});
        } else {
            create_oval(17, 19, 51, 53,
                        {{"fill", qs(hover ? _mix_color(color, "#ffffff", 0.10) : color)},
                         {"outline", qs(_mix_color(color, "#ffffff", hover ? 0.25 : 0.10))},
                         {"tags", "initials_circle"}});
            create_text(34, 36,
                        {{"text", qs(initials)},
                         {"fill", "#ffffff"},
                         {"font", FontDesc{"Segoe UI", 9, "bold"}},
                         {"tags", "initials"}});
        }
        create_text(66, 25,
                    {{"text", qs(name)},
                     {"anchor", "w"},
                     {"fill", qs(colors["text"])},
                     {"font", FontDesc{"Segoe UI", 11, "bold"}}});
        create_text(68, 48,
                    {{"text", download_text},
                     {"anchor", "w"},
                     {"fill", qs(download_text_color())},
                     {"font", FontDesc{"Segoe UI", 8, "bold"}}});
        // The open button follows the same hover-lighten and press-darken pattern as the card
        // body.
        std::string button = hover ? _mix_color(colors["accent_hover"], "#ffffff", 0.12) : colors["accent_hover"];
        if (pressed) button = _mix_color(button, "#000000", 0.13);
        // The colour already carries the hover and pressed shades.
        draw_canvas_button(*this, online::remote_card_button(w), open_text, button, false, false, {"Segoe UI", 8, ""},
                           8);
    });
}

}  // namespace velmora::ui
