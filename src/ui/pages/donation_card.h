#pragma once

#include <functional>

#include "core/draw/shapes.h"
#include "ui/widgets/canvas.h"

namespace velmora {
class Colors;
}

namespace velmora::ui {

// The donation card of the assistance page: the coffee badge, the title, the
// text and the "buy a coffee" button. The button acts when the press that began
// on it is released on it; a release elsewhere does nothing.
class DonationCard : public Canvas {
    Q_OBJECT
public:
    DonationCard(QWidget* parent, const Colors& colors, const QString& title, const QString& text,
                 const QString& button_text, std::function<void()> donate);
    void redraw();
    bool hover = false, pressed = false;
    double drawn_width = 0;
    // The button's bounds in the last drawing.
    Bounds button{};

private:
    bool on_button(QPointF p) const;

    const Colors& colors;
    QString title, text, button_text;
    std::function<void()> donate;
};

}  // namespace velmora::ui
