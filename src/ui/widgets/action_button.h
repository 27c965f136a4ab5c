#pragma once

#include <functional>

#include "core/app/palette.h"
#include "ui/widgets/canvas.h"

namespace velmora::ui {

// A compact rounded push button drawn on a canvas, usable from the keyboard: it takes
// the focus (shown by an accent outline) and fires on Return and space as well as on a
// click. Disabled and enabled again through configure() with a "state" option.
class ActionButton : public Canvas {
    Q_OBJECT
public:
    static constexpr int HEIGHT = 36;

    // `colors` is held by reference: the live palette makes the button follow theme
    // changes at its next redraw.
    ActionButton(QWidget* parent, const QString& text, std::function<void()> command, const Colors& colors,
                 bool primary = false, int width = 190);

    // Runs the command when enabled.
    void invoke();
    void set_hover(bool value);
    // Takes "state" out of the options ("disabled" disables, any other value enables)
    // and applies the rest to the canvas: "width" (configured width), "background" or
    // "bg", "cursor" ("hand2" or "arrow"). Redraws when a state was given.
    void configure(CanvasOptions options);
    void config(CanvasOptions options) { configure(std::move(options)); }
    void draw();

    // The width the shape is drawn at: the larger of the configured and actual widths.
    int draw_width() const;

    const QString label;
    std::function<void()> command;
    const Colors& colors;
    const bool primary;
    bool enabled = true;
    bool hover = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace velmora::ui
