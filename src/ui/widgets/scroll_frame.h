#pragma once

#include <QFrame>
#include <QPointer>

#include <utility>
#include <vector>

#include "core/app/palette.h"
#include "core/draw/scrollbar_geometry.h"
#include "ui/widgets/canvas.h"
#include "ui/widgets/modern_vertical_scrollbar.h"

class QVBoxLayout;
class QWheelEvent;

namespace velmora::ui {

// A frame whose content scrolls vertically inside it, with the drawn scrollbar at its
// right edge. Content goes into `inner` (through inner_layout()). The mouse wheel is
// dispatched program-wide: the newest frame whose visible canvas lies under the
// pointer scrolls by one visible height per wheel step, and no other.
class ScrollFrame : public QFrame {
    Q_OBJECT
public:
    // style: "Panel.TFrame" (default) or "Card.TFrame".
    explicit ScrollFrame(QWidget* parent, const Colors& colors, const char* style = "Panel.TFrame");
    ~ScrollFrame() override;

    Canvas* canvas = nullptr;                     // the visible part of the content
    ModernVerticalScrollbar* scrollbar = nullptr;  // 12 px at the right edge
    QFrame* inner = nullptr;                      // the content, as wide as the canvas
    QVBoxLayout* inner_layout() const { return content_layout; }

    // The visible part as fractions of the content's height.
    double scroll_first = 0.0, scroll_last = 1.0;
    bool scrollbar_hover() const { return scrollbar->hover; }

    // The view: `fraction` of the content above the visible part; scroll units are a
    // tenth of the visible height (negative scrolls up). Both stay inside the content.
    void yview_moveto(double fraction);
    void yview_scroll(int units);
    std::pair<double, double> yview() const { return {scroll_first, scroll_last}; }
    int content_height() const { return view.content; }
    int view_offset() const { return view.offset; }

    // Whether the global pointer position lies on this frame's visible content canvas
    // (edges included) in the window that received the event.
    bool contains_pointer(QPointF global, const QWidget* receiver) const;
    // One wheel event over this frame: 120 eighths of a degree are one step.
    void wheel(QWheelEvent* event);

    // Every frame created, oldest first; destroyed ones are dropped at the next wheel event.
    static const std::vector<QPointer<ScrollFrame>>& _instances();
    // Whether the program-wide wheel handler is installed.
    static bool _wheel_bound();
    // The program-wide wheel dispatch: true when a frame scrolled and took the event.
    static bool dispatch_wheel(QWidget* receiver, QWheelEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void update_content();
    void place_inner();
    void report();

    const Colors& colors;
    QVBoxLayout* content_layout = nullptr;
    ScrollView view;
    int wheel_remainder = 0;
    bool updating = false;
};

}  // namespace velmora::ui
