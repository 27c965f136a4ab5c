/*
 * A rounded push button drawn as a polygon and a text item on a Canvas. Hover, focus and the
 * enabled flag each trigger a redraw through draw(), which picks the colours from the shared
 * palette. Clicks from the canvas's press hook and Return, Enter or space all go through invoke(),
 * which does nothing while the button is disabled. configure() takes a "state" option to enable or
 * disable the button and hands width, background and cursor options to the canvas.
 */
#include "ui/widgets/action_button.h"

#include <QKeyEvent>

#include <algorithm>

namespace velmora::ui {

ActionButton::ActionButton(QWidget* parent, const QString& text, std::function<void()> command_, const Colors& colors_,
                           bool primary_, int width)
    : Canvas(parent, width, HEIGHT, QString::fromStdString(colors_["panel"])),
      label(text),
      command(std::move(command_)),
      colors(colors_),
      primary(primary_) {
    // Strong focus lets Tab reach the button, and keyPressEvent turns keys into clicks.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The height is fixed at 36 while the width follows the layout; draw_width() decides the
    // shape's width.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(HEIGHT);
    on_resize = [this] { draw(); };
    on_enter = [this] { set_hover(true); };
    on_leave = [this] { set_hover(false); };
    on_press = [this](QPointF) { invoke(); };
    draw();
}

void ActionButton::invoke() {
    // From a copy: the command may destroy this button.
    if (!enabled) return;
    // An empty command converts to false, so nothing runs.
    if (const std::function<void()> run = command) run();
}

void ActionButton::set_hover(bool value) {
    hover = value;
    draw();
}

void ActionButton::configure(CanvasOptions options) {
    bool had_state = false;
    // "state" is taken out first so the loop below never sees it. Unknown option names are
    // ignored.
    if (auto state = options.find("state"); state != options.end()) {
        enabled = state->second.to_string() != "disabled";
        options.erase(state);
        had_state = true;
    }
    for (const auto& [name, value] : options) {
        if (name == "width") {
            // A width that does not parse keeps the current configured width.
            set_configured_size(static_cast<int>(value.to_number(configured_width())), configured_height());
        } else if (name == "background" || name == "bg") {
            set_background(value.to_string());
        } else if (name == "cursor") {
            // Any cursor value other than "arrow" gives the hand cursor.
            setCursor(value.to_string() == "arrow" ? Qt::ArrowCursor : Qt::PointingHandCursor);
        }
    }
    if (had_state) draw();
}

int ActionButton::draw_width() const {
    // For example, a configured 190 laid out at 250 draws at 250; squeezed to 120 it still draws
    // at 190, and the part past the widget is clipped.
    return std::max(configured_width(), width());
}

void ActionButton::draw() {
    const double w = draw_width();
    retained_draw(this, [&] {
        // Inside a retained pass, delete_items("all") only rewinds the record position, so the two
        // creates below update the same two items instead of making new ones.
        delete_items("all");
        // Disabled wins over hover, and hover wins over primary; for example, a hovered disabled
        // button is filled with "card".
        const char* fill = hover ? "accent_hover" : primary ? "accent" : "card_soft";
        if (!enabled) fill = "card";
        const QString outline = hasFocus() ? QString::fromStdString(colors["accent"]) : QString();
        // Twelve points around the box from (2, 2) to (w−2, 34). With smoothing on, each corner
        // point becomes a curve control point, which rounds the corners. The extra points 11 px in
        // from each corner keep the edges straight between the curves. At w = 190 the top edge
        // runs straight from x 13 to 177.
        create_polygon(
            {13,     2,  w - 13, 2,  w - 2, 2,  w - 2, 13, w - 2, 25, w - 2, 34,
             w - 13, 34, 13,     34, 2,     34, 2,     25, 2,     13, 2,     2},
            {{"fill", QString::fromStdString(colors[fill])}, {"outline", outline}, {"width", 1}, {"smooth", 1}});
        QString text_color = QString::fromStdString(colors["text"]);
        if (!enabled)
            text_color = QString::fromStdString(colors["muted"]);
        else if (primary || hover)
            text_color = "#ffffff";
        // x = w/2 and y = 18 (half of HEIGHT) centre the label, since text is anchored at its
        // centre by default.
        create_text(w / 2, 18,
                    {{"text", label}, {"fill", text_color}, {"font", FontDesc{"Segoe UI", 9, primary ? "bold" : ""}}});
    });
}

void ActionButton::keyPressEvent(QKeyEvent* event) {
    // Other keys go to the canvas, which passes them to on_key when set.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            invoke();
            event->accept();
            return;
        default:
            Canvas::keyPressEvent(event);
    }
}

void ActionButton::focusInEvent(QFocusEvent* event) {
    Canvas::focusInEvent(event);
    // Redraws so the accent outline appears or disappears with the focus.
    draw();
}

void ActionButton::focusOutEvent(QFocusEvent* event) {
    Canvas::focusOutEvent(event);
    draw();
}

}  // namespace velmora::ui
