#pragma once

#include <optional>
#include <utility>

namespace velmora {

// The drawn vertical scrollbar: a rounded track line and a rounded thumb line.
// All values are canvas pixels; fractions are of the content's height.
inline constexpr int SCROLLBAR_TRACK_INSET = 7;
inline constexpr int SCROLLBAR_MIN_THUMB = 34;
// Everything is visible when last - first reaches this.
inline constexpr double SCROLLBAR_ALL_VISIBLE = 0.995;

struct ScrollbarTrack {
    int top = SCROLLBAR_TRACK_INSET;
    int bottom = 0;
    int height = 1;  // max(1, bottom - top)
};

struct ThumbExtent {
    int top = 0, bottom = 0;
    bool operator==(const ThumbExtent&) const = default;
};

struct ScrollbarGeometry {
    ScrollbarTrack track;
    // The thumb from the fractions alone (used for hit testing a press), and as drawn,
    // stretched to the minimum length; none when everything is visible.
    std::optional<ThumbExtent> raw_thumb, thumb;
};

// None when the canvas is too short to draw anything (10 px or less).
std::optional<ScrollbarGeometry> scrollbar_geometry(int height, double first, double last);

// What a left press at `y` does: a drag from the current position when it lies on
// the thumb (ends included), else a jump that centres the thumb on the pointer.
struct ScrollbarPress {
    bool jump = false;
    double target = 0;  // first fraction after the press; the drag starts from it
};
ScrollbarPress scrollbar_press(int height, double first, double last, double y);

// The first fraction while dragging: the start fraction moved by the pointer's travel,
// kept inside the content.
double scrollbar_drag_target(int height, double first, double last, double start_y, double start_first, double y);

// first and last clamped into 0..1.
std::pair<double, double> clamp_scroll_fractions(double first, double last);

// A vertical view over content: offsets in pixels from the content's top.
struct ScrollView {
    int content = 0;  // content height
    int view = 0;     // visible height
    int offset = 0;

    int max_offset() const { return content > view ? content - view : 0; }
    // The visible part as fractions; (0, 1) when the content fits.
    std::pair<double, double> fractions() const;
    // Puts `fraction` of the content above the view, kept inside the content.
    void moveto(double fraction);
    // Scrolls by scroll units of a tenth of the visible height (negative: up).
    void scroll_units(int units);
    void clamp();
};

// Scroll units of one wheel step (negative scrolls up).
inline constexpr int WHEEL_STEP_UNITS = 10;

}  // namespace velmora
