#pragma once

#include <functional>
#include <optional>
#include <utility>

#include "core/app/palette.h"
#include "ui/widgets/canvas.h"

class QAbstractScrollArea;
class QScrollBar;

namespace velmora::ui {

// Draws the thin scrollbar on `canvas`: a rounded track line at x and, unless
// everything is visible, a rounded thumb line in the accent colour.
void draw_scrollbar(Canvas& canvas, const Colors& colors, int x, double first, double last, bool hover);

// A drawn vertical scrollbar. The scrolled widget reports its position through set();
// the scrollbar moves the widget's view through command(fraction), which puts
// `fraction` of the content above the visible part.
class ModernVerticalScrollbar : public Canvas {
    Q_OBJECT
public:
    ModernVerticalScrollbar(QWidget* parent, std::function<void(double fraction)> command, const Colors& colors,
                            const QString& bg = {}, int width = 12);

    // The visible part as fractions of the content, clamped into 0..1; redraws.
    void set(double first, double last);
    void draw();
    // The x of the track and thumb lines.
    int line_x() const;

    // Drives a scroll area's vertical view with this scrollbar: the area's own bar is
    // hidden, its range and value are followed, and moving the thumb moves it.
    void follow(QAbstractScrollArea* area);

    std::function<void(double fraction)> command;
    double first = 0.0, last = 1.0;
    // Pointer y and first fraction at the start of the drag in progress.
    std::optional<std::pair<double, double>> drag;
    bool hover = false;
    // The track line's x; none uses max(4, width / 2).
    std::optional<int> fixed_x;

private:
    void press(double y);
    void motion(double y);
    void move_to(double fraction);

    const Colors& colors;
};

}  // namespace velmora::ui
