/*
 * Draws a thin scrollbar on a canvas and turns pointer input into scroll requests. The visible
 * part is held as first/last fractions; set() clamps them and redraws through draw_scrollbar,
 * which runs as a retained pass so redraws reuse the track and thumb items. The constructor
 * installs handlers: a press may jump and always starts a drag, motion moves relative to that
 * drag, and release ends it. Every move goes out through command. follow() connects all of this to
 * a scroll area's own bar.
 */
#include "ui/widgets/modern_vertical_scrollbar.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "core/draw/scrollbar_geometry.h"

namespace velmora::ui {

void draw_scrollbar(Canvas& canvas, const Colors& colors, int x, double first, double last, bool hover) {
    retained_draw(&canvas, [&] {
        // Inside the pass, deleting all rewinds to the items of the last pass; when an early
        // return skips the thumb, end_pass removes the old one.
        canvas.delete_items("all");
        auto g = scrollbar_geometry(canvas.height(), first, last);
        if (!g) return;
        canvas.create_line({double(x), double(g->track.top), double(x), double(g->track.bottom)},
                           {{"fill", QString::fromStdString(colors["line"])}, {"width", 4}, {"capstyle", "round"}});
        if (!g->thumb) return;
        const char* thumb = hover ? "accent_hover" : "accent";
        canvas.create_line({double(x), double(g->thumb->top), double(x), double(g->thumb->bottom)},
                           {{"fill", QString::fromStdString(colors[thumb])}, {"width", 7}, {"capstyle", "round"}});
    });
}

ModernVerticalScrollbar::ModernVerticalScrollbar(QWidget* parent, std::function<void(double)> command_,
                                                 const Colors& colors_, const QString& bg, int width)
    : Canvas(parent, width, 0, bg.isEmpty() ? QString::fromStdString(colors_["card"]) : bg),
      command(std::move(command_)),
      colors(colors_) {
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
    on_resize = [this] { draw(); };
    // Entering and leaving redraw so the thumb switches between the accent and hover colours.
    on_enter = [this] {
        hover = true;
        draw();
    };
    on_leave = [this] {
        hover = false;
        draw();
    };
    on_press = [this](QPointF at) { press(at.y()); };
    on_motion = [this](QPointF at) { motion(at.y()); };
    on_release = [this](QPointF) { drag.reset(); };
}

// For a width of 12 this gives x 6; for a width of 6 the minimum gives 4.
int ModernVerticalScrollbar::line_x() const { return fixed_x.value_or(std::max(4, width() / 2)); }

void ModernVerticalScrollbar::set(double first_, double last_) {
    std::tie(first, last) = clamp_scroll_fractions(first_, last_);
    draw();
}

void ModernVerticalScrollbar::draw() { draw_scrollbar(*this, colors, line_x(), first, last, hover); }

void ModernVerticalScrollbar::move_to(double fraction) {
    if (command) command(fraction);
}

void ModernVerticalScrollbar::press(double y) {
    ScrollbarPress p = scrollbar_press(height(), first, last, y);
    if (p.jump) move_to(p.target);
    // The drag is recorded even without a jump, so motion can measure from this press.
    drag = std::make_pair(y, p.target);
}

void ModernVerticalScrollbar::motion(double y) {
    // A drag exists only between a press and its release, which the press grabbed.
    if (!drag) return;
    move_to(scrollbar_drag_target(height(), first, last, drag->first, drag->second, y));
}

void ModernVerticalScrollbar::follow(QAbstractScrollArea* area) {
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* bar = area->verticalScrollBar();
    auto report = [this, bar] {
        // The content is the range plus one page; the page is the visible part.
        const double content = double(bar->maximum()) - bar->minimum() + bar->pageStep();
        // With nothing to scroll, the whole content counts as visible.
        if (content <= 0 || bar->maximum() <= bar->minimum()) {
            set(0.0, 1.0);
            return;
        }
        const double top = bar->value() - bar->minimum();
        set(top / content, (top + bar->pageStep()) / content);
    };
    connect(bar, &QScrollBar::valueChanged, this, report);
    connect(bar, &QScrollBar::rangeChanged, this, report);
    // This replaces the command given to the constructor and inverts report: fraction 0.45 with
    // content 1000 sets the value to 450.
    command = [bar](double fraction) {
        const double content = double(bar->maximum()) - bar->minimum() + bar->pageStep();
        bar->setValue(bar->minimum() + static_cast<int>(std::lround(fraction * content)));
    };
    // Syncs the thumb once now, before any signal has fired.
    report();
}

}  // namespace velmora::ui
