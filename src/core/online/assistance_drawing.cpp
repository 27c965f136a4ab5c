/*
 * Turns the assistance page's drawings into plain numbers. pixel_cup lays a fixed letter pattern
 * out as coloured squares around a centre point, and coffee_badge builds its frames around that
 * cup. The width helpers give card sizes, and button boxes measured from a card's right edge.
 */
#include "core/online/assistance_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora::online {

namespace {

constexpr int CUP_COLUMNS = 9;
constexpr int CUP_ROWS = 12;
constexpr std::array<const char*, CUP_ROWS> CUP_PATTERN = {
    "..a..a...", ".b.b..b..", "..c..c...", ".........", "ddddddd..", "deeeeedd.",
    "dbfbbcd.d", "dbbbccd.d", "dbbccgdd.", ".ddddd...", ".........", "cbbbbcc..",
};

// Maps a pattern letter to its colour. Any other character, such as the dots of the pattern, gives
// null, and pixel_cup leaves that cell out.
const char* cup_color(char pixel) {
    switch (pixel) {
        case 'a':
            return "#fde68a";
        case 'b':
            return "#fff7ed";
        case 'c':
            return "#fed7aa";
        case 'd':
            return "#78350f";
        case 'e':
            return "#92400e";
        case 'f':
            return "#ffffff";
        case 'g':
            return "#fbbf24";
        default:
            return nullptr;
    }
}

}  // namespace

// Example: cx = 10 and scale = 3 give left = trunc(10 - 13.5) = -3, not the -4 that a floor would
// give. With cx = 100 and scale = 4, the first column spans x 82 to 85, because x2 = x + scale - 1
// keeps both corners inside the square.
std::vector<PixelSquare> pixel_cup(double cx, double cy, int scale) {
    // The corner is cut toward zero, as a conversion to a whole number does.
    const double left = std::trunc(cx - CUP_COLUMNS * scale / 2.0);
    const double top = std::trunc(cy - CUP_ROWS * scale / 2.0);
    std::vector<PixelSquare> squares;
    for (int r = 0; r < CUP_ROWS; ++r) {
        for (int c = 0; c < CUP_COLUMNS; ++c) {
            const char* color = cup_color(CUP_PATTERN[r][c]);
            if (!color) continue;
            const double x = left + c * scale, y = top + r * scale;
            squares.push_back({r, c, x, y, x + scale - 1, y + scale - 1, color});
        }
    }
    return squares;
}

CoffeeBadge coffee_badge(double cx, double cy) {
    // The outer square is 60 wide and the inner one 50. The bar is 36 wide and 3 high, and it
    // starts 18 below the centre.
    return {{cx - 30, cy - 30, cx + 30, cy + 30},
            {cx - 25, cy - 25, cx + 25, cy + 25},
            {cx - 18, cy + 18, cx + 18, cy + 21},
            pixel_cup(cx, cy + 1, 4)};
}

double card_width(double canvas_width) {
    return std::max(canvas_width, CARD_MIN_WIDTH);
}
double link_row_width(double canvas_width) {
    return std::max(canvas_width, LINK_ROW_MIN_WIDTH);
}

Bounds remote_card_button(double w) {
    return {w - 172, 22, w - 16, 50};
}
Bounds donation_button(double w) {
    return {w - 172, 29, w - 16, 61};
}
// The text wraps at w - 292 but never under 280. At w = 520 this gives 280 instead of 228, and at
// w = 700 it gives 408.
double donation_text_wrap(double w) {
    return std::max(280.0, w - 292);
}

}  // namespace velmora::online
