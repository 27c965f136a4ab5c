#pragma once

// The geometry of the assistance page's cards, as plain numbers: the pixel cup,
// the coffee badge and the widths the cards are drawn at.
#include <string>
#include <vector>

#include "core/draw/shapes.h"

namespace velmora::online {

// One square of the pixel cup, corners included, in its colour.
struct PixelSquare {
    int row = 0, column = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string color;
};

// The cup of 9 columns by 12 rows centred on (cx, cy), each pixel `scale` wide;
// the blank pixels of the pattern are left out.
std::vector<PixelSquare> pixel_cup(double cx, double cy, int scale);

// The coffee badge centred on (cx, cy): an outer and an inner rounded square,
// the saucer bar and the cup at scale 4 one pixel lower.
struct CoffeeBadge {
    Bounds outer, inner, bar;
    std::vector<PixelSquare> cup;
};
CoffeeBadge coffee_badge(double cx, double cy);

// Cards are never drawn narrower than these; what does not fit is cut.
inline constexpr double CARD_MIN_WIDTH = 520;
inline constexpr double LINK_ROW_MIN_WIDTH = 440;
double card_width(double canvas_width);
double link_row_width(double canvas_width);

// The "open download" button of a remote tool card and the donation button,
// for a card drawn `w` wide.
Bounds remote_card_button(double w);
Bounds donation_button(double w);
// Where the donation text wraps.
double donation_text_wrap(double w);

}  // namespace velmora::online
