// The work area in logical pixels of its screen, and the placement made from it.
#include <gtest/gtest.h>

#include "core/app/json_fwd.h"
#include "core/app/placement.h"

#include <nlohmann/json.hpp>

using namespace velmora;

namespace {

struct WorkAreaCase {
    const char* name;
    WorkArea physical;
    int screen_left, screen_top;
    double ratio;
    WorkArea logical;
};

const WorkAreaCase WORK_AREA_CASES[] = {
    {"unscaled primary", {0, 0, 1920, 1040}, 0, 0, 1.0, {0, 0, 1920, 1040}},
    {"primary at 150 %", {0, 0, 1920, 1040}, 0, 0, 1.5, {0, 0, 1280, 693}},
    {"primary at 200 %, taskbar at the left", {96, 0, 3840, 2160}, 0, 0, 2.0, {48, 0, 1920, 1080}},
    {"primary at 125 %", {0, 0, 1600, 860}, 0, 0, 1.25, {0, 0, 1280, 688}},
    {"secondary at a negative origin, 125 %", {-1600, 0, 0, 860}, -1600, 0, 1.25, {-1600, 0, -320, 688}},
    {"secondary above and left, taskbar on top, 125 %",
     {-2560, -160, 0, 1240},
     -2560,
     -200,
     1.25,
     {-2560, -168, -512, 952}},
    {"secondary at the right, 175 %, sizes rounded down", {1920, 0, 4480, 1392}, 1920, 0, 1.75, {1920, 0, 3382, 795}},
    {"ratio not above 0 counts as 1", {10, 20, 1290, 740}, 0, 0, 0.0, {10, 20, 1290, 740}},
};

}  // namespace

TEST(LogicalWorkArea, PhysicalRectOfItsScreenInLogicalPixels) {
    for (const WorkAreaCase& c : WORK_AREA_CASES) {
        SCOPED_TRACE(c.name);
        const WorkArea got = logical_work_area(c.physical, c.screen_left, c.screen_top, c.ratio);
        EXPECT_EQ(got.left, c.logical.left);
        EXPECT_EQ(got.top, c.logical.top);
        EXPECT_EQ(got.right, c.logical.right);
        EXPECT_EQ(got.bottom, c.logical.bottom);
    }
    EXPECT_EQ(logical_work_area({0, 0, 1920, 1040}, 0, 0, -1.5).right, 1920);
}

TEST(LogicalWorkArea, PlacementOnAScaledScreenStaysInsideIt) {
    // Whatever was stored, the window and its minimum fit the converted area.
    const char* stored[] = {"{}", R"({"width":1920,"height":1080,"x":0,"y":0})", R"({"x":-5000,"y":-5000})"};
    for (const WorkAreaCase& c : WORK_AREA_CASES) {
        const WorkArea area = logical_work_area(c.physical, c.screen_left, c.screen_top, c.ratio);
        for (const char* text : stored) {
            SCOPED_TRACE(std::string(c.name) + " " + text);
            const Placement p = restore_placement(area, parse_placement_file(text));
            EXPECT_LE(p.min_width, area.right - area.left);
            EXPECT_LE(p.min_height, area.bottom - area.top);
            EXPECT_GE(p.x, area.left);
            EXPECT_GE(p.y, area.top);
            EXPECT_LE(p.x + p.width, area.right);
            EXPECT_LE(p.y + p.height, area.bottom);
        }
    }
}
