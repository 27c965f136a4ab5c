/*
 * Builds and repaints one system tile on a Canvas. The constructor fixes the height and minimum
 * width and wires the resize handler; the hover, click and key handlers are wired only for active
 * tiles, and every change of state calls redraw. redraw fits the value to two lines and the detail
 * to one, and sets a tooltip only when either was cut. It then deletes and redraws every item
 * inside retained_draw, and records the bar's item id for callers.
 */
#include "ui/pages/system_tile.h"

#include <QTimer>

#include <algorithm>

#include "core/app/palette.h"
#include "core/draw/shapes.h"
#include "ui/draw/kit.h"
#include "ui/pages/system_drawing.h"

namespace velmora::ui {

SystemTile::SystemTile(QWidget* parent, const Colors& palette, sysinfo::SystemTileSpec spec_in,
                       std::function<void()> command_in)
    : Canvas(parent, sysinfo::SYSTEM_TILE_MIN_WIDTH, sysinfo::SYSTEM_TILE_HEIGHT, qs(palette["card"])),
      colors(palette),
      spec(std::move(spec_in)),
      command(std::move(command_in)) {
    setFixedHeight(sysinfo::SYSTEM_TILE_HEIGHT);
    setMinimumWidth(120);
    // Every resize redraws, because the outline, the text room and the bar are all computed from
    // the current width.
    on_resize = [this] { redraw(); };
    if (active()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        on_enter = [this] {
            hover = true;
            redraw();
        };
        on_leave = [this] {
            hover = false;
            redraw();
        };
        // After the handler: opening the processes page hides this page.
        auto run = [this] {
            // The timer is tied to this widget, so the queued command is dropped if the tile is
            // destroyed before the event loop reaches it.
            QTimer::singleShot(0, this, [this] {
                if (command) command();
            });
        };
        on_press = [run](QPointF) { run(); };
        on_key = [run](int key) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) run();
        };
    }
    redraw();
}

// redraw reads hasFocus(), which is already true during this event, so the lit outline appears at
// once before the page is told through on_focus_in.
void SystemTile::focusInEvent(QFocusEvent* event) {
    Canvas::focusInEvent(event);
    redraw();
    if (on_focus_in) on_focus_in();
}

void SystemTile::focusOutEvent(QFocusEvent* event) {
    Canvas::focusOutEvent(event);
    redraw();
}

void SystemTile::redraw() {
    // The drawing never uses less than the minimum tile width, even when the layout makes the
    // widget narrower.
    const int w = std::max(width(), sysinfo::SYSTEM_TILE_MIN_WIDTH);
    const QString color = tile_color(spec.color, colors);
    const bool lit = active() && (hover || hasFocus());
    // Text starts at x=60 after the icon, and 12 px more are kept as a right margin; for example,
    // a 300 px tile leaves 228 px for the value, the detail and the bar.
    const double text_width = w - 72;
    const FontDesc value_font{"Segoe UI", 9, "bold"}, detail_font{"Segoe UI", 8, "bold"};
    bool value_cut = false, detail_cut = false;
    const QString value = fit_lines(qs(spec.value), make_font(value_font), this, text_width, 2, &value_cut);
    const QString detail = fit_lines(qs(spec.detail), make_font(detail_font), this, text_width, 1, &detail_cut);
    // The full title, value and detail appear as the tooltip only when fitting cut one of the
    // texts; otherwise the tooltip is cleared.
    setToolTip(value_cut || detail_cut ? qs(spec.title + "\n" + spec.value + "\n" + spec.detail) : QString());
    retained_draw(this, [&] {
        // Everything is deleted first, so no item drawn for an earlier width or hover state
        // survives the redraw.
        delete_items("all");
        const std::string soft = colors["card_soft"];
        _rounded_rect(*this, 0, 3, w - 2, 103, 13,
                      {{"fill", lit ? qs(_mix_color(soft, color.toStdString(), 0.12)) : qs(soft)},
                       {"outline", lit ? color : qs(colors["line"])}});
        draw_system_icon(*this, spec.icon, 15, 25, color, colors, 32);
        create_text(
            60, 23,
            {{"text", qs(spec.title)}, {"anchor", "w"}, {"fill", color}, {"font", FontDesc{"Segoe UI", 10, "bold"}}});
        create_text(
            60, 47,
            {{"text", value}, {"anchor", "w"}, {"fill", qs(colors["text"])}, {"font", value_font}, {"tags", "value"}});
        create_text(60, 76,
                    {{"text", detail},
                     {"anchor", "w"},
                     {"fill", qs(colors["subtext"])},
                     {"font", detail_font},
                     {"tags", "detail"}});
        // Reset on every redraw, so a tile without a ratio, or with a bar of zero width, reports
        // 0.
        bar_item = 0;
        if (spec.ratio) {
            // The track always spans the full text width; the filled part is drawn over it only
            // when usage_bar_width returns a positive width.
            _rounded_rect(*this, 60, 92, 60 + text_width, 98, 3, {{"fill", qs(colors["input"])}});
            const int bar = sysinfo::usage_bar_width(text_width, *spec.ratio);
            if (bar > 0) bar_item = _rounded_rect(*this, 60, 92, 60 + bar, 98, 3, {{"fill", color}, {"tags", "bar"}});
        }
    });
}

}  // namespace velmora::ui
