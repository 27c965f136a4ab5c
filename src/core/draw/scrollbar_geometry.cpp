/*
 * Turns a canvas height and the visible fractions (first, last) of the content into a vertical
 * scrollbar's pixel track and thumb. It also turns presses and drags back into a new first
 * fraction. Drawing, hit testing and dragging all use the same track, inset SCROLLBAR_TRACK_INSET
 * pixels at each end, so they agree on where a fraction lands. ScrollView keeps a pixel offset
 * over the content and reports the fractions these functions take. Each of its mutators ends in
 * clamp().
 */
#include "core/draw/scrollbar_geometry.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

ScrollbarTrack track_of(int height) {
    ScrollbarTrack t;
    t.top = SCROLLBAR_TRACK_INSET;
    t.bottom = height - SCROLLBAR_TRACK_INSET;
    // Floored at 1 so later divisions by the track height never divide by zero, even when the
    // canvas is shorter than both insets.
    t.height = std::max(1, t.bottom - t.top);
    return t;
}

ThumbExtent raw_thumb_of(const ScrollbarTrack& t, double first, double last) {
    return {t.top + static_cast<int>(first * t.height), t.top + static_cast<int>(last * t.height)};
}

double span_of(double first, double last) { return std::max(0.02, last - first); }

// Keeps first within 0..1-span so the thumb never runs past the track's end; a span of 1 or more
// pins it to 0.
double clamp_target(double target, double span) { return std::clamp(target, 0.0, std::max(0.0, 1.0 - span)); }

}  // namespace

std::optional<ScrollbarGeometry> scrollbar_geometry(int height, double first, double last) {
    height = std::max(1, height);
    if (height <= 10) return std::nullopt;
    ScrollbarGeometry g;
    g.track = track_of(height);
    // The track is kept but both thumbs stay empty, so only the track is drawn and there is no
    // thumb to hit.
    if (last - first >= SCROLLBAR_ALL_VISIBLE) return g;
    ThumbExtent raw = raw_thumb_of(g.track, first, last);
    ThumbExtent drawn = raw;
    // Height 200 gives track 7..193 (186 px); fractions 0.5..0.55 give raw 100..109, which is too
    // short; the centre 104 gives a drawn thumb of 87..121.
    if (drawn.bottom - drawn.top < SCROLLBAR_MIN_THUMB) {
        // Python-style floor division: the centre of a thumb above the track rounds down.
        const int centre = static_cast<int>(std::floor((drawn.top + drawn.bottom) / 2.0));
        drawn.top = std::max(g.track.top, centre - SCROLLBAR_MIN_THUMB / 2);
        drawn.bottom = std::min(g.track.bottom, drawn.top + SCROLLBAR_MIN_THUMB);
        // Redone after the bottom clip, so a thumb pushed against either end still gets its full
        // 34 px unless the track itself is shorter.
        drawn.top = std::max(g.track.top, drawn.bottom - SCROLLBAR_MIN_THUMB);
    }
    g.raw_thumb = raw;
    g.thumb = drawn;
    return g;
}

ScrollbarPress scrollbar_press(int height, double first, double last, double y) {
    const ScrollbarTrack t = track_of(std::max(1, height));
    const ThumbExtent raw = raw_thumb_of(t, first, last);
    if (raw.top <= y && y <= raw.bottom) return {false, first};
    const double span = span_of(first, last);
    // Centres the thumb on the pointer: y 100, track height 186, span 0.1 gives 93/186 - 0.05 =
    // 0.45.
    const double target = (y - SCROLLBAR_TRACK_INSET) / t.height - span / 2;
    return {true, clamp_target(target, span)};
}

double scrollbar_drag_target(int height, double first, double last, double start_y, double start_first, double y) {
    const int t = std::max(1, std::max(1, height) - 2 * SCROLLBAR_TRACK_INSET);
    return clamp_target(start_first + (y - start_y) / t, span_of(first, last));
}

std::pair<double, double> clamp_scroll_fractions(double first, double last) {
    return {std::clamp(first, 0.0, 1.0), std::clamp(last, 0.0, 1.0)};
}

std::pair<double, double> ScrollView::fractions() const {
    if (content <= 0 || content <= view) return {0.0, 1.0};
    const double c = content;
    return clamp_scroll_fractions(offset / c, (offset + view) / c);
}

void ScrollView::clamp() { offset = std::clamp(offset, 0, max_offset()); }

void ScrollView::moveto(double fraction) {
    // Rounded to the nearest pixel, as a canvas places its origin.
    offset = static_cast<int>(std::floor(fraction * content + 0.5));
    clamp();
}

void ScrollView::scroll_units(int units) {
    // Truncates toward zero: one unit over a 35 px view moves 3 px. WHEEL_STEP_UNITS (10) moves
    // one whole view.
    offset += static_cast<int>(units * 0.1 * view);
    clamp();
}

}  // namespace velmora
