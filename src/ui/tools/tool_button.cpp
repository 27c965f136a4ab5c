/*
 * Draws a button on a canvas, with a look set entirely by four flags: hover, focused, pressed and
 * enabled. Pointer, key and focus callbacks each set a flag and call redraw(), which clears the
 * canvas and draws the body, highlight line and label again. click() shows the pressed look
 * briefly, then runs the command.
 */
#include "ui/tools/tool_button.h"

#include <QTimer>

#include "core/draw/shapes.h"
#include "core/tools/tool_kit.h"

namespace velmora::ui {

using namespace velmora::tools;

// The width comes from width_chars through button_pixel_width, and the size is fixed at that width
// and BUTTON_HEIGHT, so layouts cannot stretch the button.
ToolButton::ToolButton(QWidget* parent, const QString& text_, std::function<void()> command_, const std::string& color_,
                       double width_chars)
    : Canvas(parent, button_pixel_width(width_chars), BUTTON_HEIGHT, CARD),
      text(text_),
      command(std::move(command_)),
      color(color_) {
    setFixedSize(configured_width(), BUTTON_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    on_enter = [this] {
        hover = true;
        redraw();
    };
    on_leave = [this] {
        hover = pressed = false;
        redraw();
    };
    // A press runs click() at once, on press rather than on release.
    on_press = [this](QPointF) { click(); };
    // Reachable with Tab and pressed with Space or Enter, like a push button.
    setFocusPolicy(Qt::StrongFocus);
    on_key = [this](int key) {
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) click();
    };
    redraw();
}

void ToolButton::focusInEvent(QFocusEvent* event) {
    focused = true;
    redraw();
    Canvas::focusInEvent(event);
}

void ToolButton::focusOutEvent(QFocusEvent* event) {
    focused = false;
    redraw();
    Canvas::focusOutEvent(event);
}

// A disabled button ignores the click completely, command included; pressed is cleared again by a
// timer after PRESSED_MS.
void ToolButton::click() {
    if (!enabled) return;
    pressed = true;
    redraw();
    // The context object drops the step when the button is gone by then.
    QTimer::singleShot(PRESSED_MS, this, [this] {
        pressed = false;
        redraw();
    });
    // From a copy: the command may destroy this button.
    if (const std::function<void()> run = command) run();
}

void ToolButton::set_enabled(bool value) {
    enabled = value;
    pressed = false;
    redraw();
}

QString ToolButton::body_fill() const {
    return text_option(body, "fill");
}

void ToolButton::redraw() {
    const double w = pixel_width();
    // Precedence runs pressed, then disabled, then hover or focus, then rest: a hovered button
    // gets its colour lightened by 35, a pressed one the plain colour.
    std::string fill = hover || focused ? _lighten(color, 35) : _lighten(color, 18);
    if (!enabled) fill = DISABLED_FILL;
    if (pressed) fill = color;
    retained_draw(this, [&] {
        delete_items("all");
        // body keeps the polygon's id so that body_fill() can read the fill back.
        body = create_polygon(rounded_rect_points(2, 2, w - 2, 35, 11),
                              {{"fill", QString::fromStdString(fill)},
                               {"outline", QString::fromStdString(_lighten(color, 48))},
                               {"width", 1},
                               {"smooth", 1},
                               {"splinesteps", 24}});
        create_line({13, 6, w - 13, 6}, {{"fill", QString::fromStdString(_lighten(fill, 30))}, {"width", 1}});
        create_text(
            w / 2, 19,
            {{"text", text}, {"fill", enabled ? "#ffffff" : DISABLED_TEXT}, {"font", FontDesc{"Segoe UI", 9, "bold"}}});
    });
}

}  // namespace velmora::ui
