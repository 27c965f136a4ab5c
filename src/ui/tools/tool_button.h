#pragma once

#include <functional>
#include <string>

#include "ui/widgets/canvas.h"

namespace velmora::ui {

// The drawn button of the tool windows: a rounded body lightened from its colour, a
// highlight line and a white bold label; brighter under the pointer, in the plain
// colour for a moment after a click, grey when disabled.
class ToolButton : public Canvas {
    Q_OBJECT
public:
    // `width_chars` is a size in characters, as for a text button.
    ToolButton(QWidget* parent, const QString& text, std::function<void()> command, const std::string& color,
               double width_chars = 18);

    void set_enabled(bool value = true);
    void redraw();
    // What a left click does: ignored when disabled, else the pressed look for 120 ms
    // and the command at once.
    void click();

    // The fill the body is drawn with now.
    QString body_fill() const;
    int pixel_width() const { return configured_width(); }

    const QString text;
    std::function<void()> command;
    const std::string color;
    // `focused`: the keyboard focus, drawn like the pointer's hover.
    bool hover = false, pressed = false, enabled = true, focused = false;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int body = 0;
};

}  // namespace velmora::ui
