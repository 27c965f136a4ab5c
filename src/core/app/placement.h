#pragma once

#include <string>

#include "core/app/json_fwd.h"

namespace velmora {

struct WorkArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A rectangle in physical pixels of one screen, in that screen's logical
// pixels: the screen's top-left corner stays where it is, distances from it
// are divided by the device-pixel ratio (a ratio that is not above 0 counts
// as 1). Edges are rounded, the size down so the result never overhangs.
WorkArea logical_work_area(const WorkArea& physical, int screen_left, int screen_top, double ratio);

struct Placement {
    int width = 0, height = 0, x = 0, y = 0;
    int min_width = 0, min_height = 0;
    bool maximized = false;
};

// The restored placement of the main window for a work area and the stored
// placement object (anything that is not an object counts as empty).
Placement restore_placement(const WorkArea& area, const Json& stored);

// Parses the placement file text; garbage gives an empty object.
Json parse_placement_file(const std::string& text);

// The one-line file form: width, height, x, y, maximized.
std::string placement_file_text(int width, int height, int x, int y, bool maximized);

}  // namespace velmora
