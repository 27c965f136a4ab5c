/*
 * Checks the scrollbar arithmetic. scrollbar_geometry turns a bar height and the visible fractions
 * into a track and a thumb. scrollbar_press and scrollbar_drag_target turn pointer positions back
 * into a new first fraction, and ScrollView keeps a pixel offset that wheel steps and moveto
 * change. The track keeps 7 px at each end, so a 200 px bar has a 186 px track, and the press
 * cases rely on the raw thumb that the geometry cases compute.
 */
#include <gtest/gtest.h>

#include "core/draw/scrollbar_geometry.h"

using namespace velmora;

TEST(ScrollbarGeometry, ThumbExtents) {
    struct Case {
        const char* name;
        int height;
        double first, last;
        // raw is the extent from the fractions alone, drawn the extent after the minimum length.
        // For example, 7 + 0.45 * 186 = 90.7 is kept as 90. A short thumb is widened to 34 px and
        // pushed back onto the track near either end.
        ThumbExtent raw, drawn;
    } cases[] = {
        {"short thumb in the middle grows around its centre", 200, 0.45, 0.55, {90, 109}, {82, 116}},
        {"short thumb at the top stays on the track", 200, 0.0, 0.1, {7, 25}, {7, 41}},
        {"short thumb at the bottom stays on the track", 200, 0.9, 1.0, {174, 193}, {159, 193}},
        {"long thumb is drawn as computed", 200, 0.2, 0.6, {44, 118}, {44, 118}},
        {"almost everything visible still has a thumb", 200, 0.0, 0.994, {7, 191}, {7, 191}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto g = scrollbar_geometry(c.height, c.first, c.last);
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->track.top, 7);
        EXPECT_EQ(g->track.bottom, c.height - 7);
        EXPECT_EQ(g->track.height, c.height - 14);
        ASSERT_TRUE(g->thumb.has_value());
        EXPECT_EQ(*g->raw_thumb, c.raw);
        EXPECT_EQ(*g->thumb, c.drawn);
    }
}

TEST(ScrollbarGeometry, NothingOrTrackOnly) {
    EXPECT_FALSE(scrollbar_geometry(10, 0.2, 0.4).has_value()) << "10 px or less draws nothing";
    EXPECT_FALSE(scrollbar_geometry(0, 0.2, 0.4).has_value());
    auto tiny = scrollbar_geometry(11, 0.0, 0.5);
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->track.height, 1) << "the track height never drops below 1";
    // From 0.995 up only the track is drawn, while 0.994 in the table above still gets a thumb.
    for (double last : {1.0, 0.995}) {
        auto all = scrollbar_geometry(200, 0.0, last);
        ASSERT_TRUE(all.has_value());
        EXPECT_FALSE(all->thumb.has_value()) << "all visible: track only, last " << last;
    }
}

TEST(ScrollbarPress, ThumbDragsTrackJumps) {
    // 200 px, thumb 90..109 before the minimum length (drawn 82..116).
    struct Case {
        const char* name;
        double y;
        bool jump;
        // target is the new first fraction. A jump centres the thumb on the pointer: (y - 7) / 186
        // minus half the 0.1 span, clamped to 0..0.9.
        double target;
    } cases[] = {
        {"end pixel of the thumb", 109, false, 0.45},
        {"first pixel of the thumb", 90, false, 0.45},
        {"drawn part beyond the computed thumb jumps", 112, true, (112 - 7) / 186.0 - 0.05},
        {"track below centres the thumb on the pointer", 150, true, (150 - 7) / 186.0 - 0.05},
        {"below the track clamps to the end", 199, true, 0.9},
        {"above the track clamps to the start", 0, true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto press = scrollbar_press(200, 0.45, 0.55, c.y);
        EXPECT_EQ(press.jump, c.jump);
        EXPECT_DOUBLE_EQ(press.target, c.target);
    }
    // After a jump the thumb's computed extent is centred on the pointer.
    auto jump = scrollbar_press(200, 0.45, 0.55, 150);
    auto g = scrollbar_geometry(200, jump.target, jump.target + 0.1);
    EXPECT_NEAR((g->raw_thumb->top + g->raw_thumb->bottom) / 2.0, 150, 1.0);
    // A tiny visible part still moves by a span of at least 0.02.
    EXPECT_DOUBLE_EQ(scrollbar_press(200, 0.5, 0.501, 199).target, 0.98);
}

TEST(ScrollbarDrag, FollowsThePointerInsideTheContent) {
    const double start = (150 - 7) / 186.0 - 0.05;
    EXPECT_DOUBLE_EQ(scrollbar_drag_target(200, start, start + 0.1, 150, start, 150), start);
    // Moving the pointer from 150 to 160 adds 10/186 to the starting fraction, and far moves clamp
    // to 0 and 0.9 as a press does.
    EXPECT_DOUBLE_EQ(scrollbar_drag_target(200, start, start + 0.1, 150, start, 160), start + 10 / 186.0);
    EXPECT_DOUBLE_EQ(scrollbar_drag_target(200, start, start + 0.1, 150, start, 400), 0.9);
    EXPECT_DOUBLE_EQ(scrollbar_drag_target(200, start, start + 0.1, 150, start, -400), 0.0);
}

TEST(ScrollView, FractionsMovesAndWheelSteps) {
    // Content height, visible height and offset; 0 and 200 over 1000 give the fractions 0.0 and
    // 0.2.
    ScrollView v{1000, 200, 0};
    EXPECT_EQ(v.fractions(), std::make_pair(0.0, 0.2));
    v.scroll_units(WHEEL_STEP_UNITS);
    EXPECT_EQ(v.offset, 200) << "one wheel step is one visible height";
    v.scroll_units(-3 * WHEEL_STEP_UNITS);
    EXPECT_EQ(v.offset, 0) << "never above the content";
    // 0.95 of 1000 is 950, cut back to 800 so the view ends at the content's end.
    v.moveto(0.95);
    EXPECT_EQ(v.offset, 800) << "never below the content";
    EXPECT_EQ(v.fractions(), std::make_pair(0.8, 1.0));
    v.moveto(0.4004);
    EXPECT_EQ(v.offset, 400) << "rounded to the nearest pixel";

    ScrollView fits{150, 200, 0};
    fits.scroll_units(WHEEL_STEP_UNITS);
    EXPECT_EQ(fits.offset, 0) << "content shorter than the view does not move";
    EXPECT_EQ(fits.fractions(), std::make_pair(0.0, 1.0));
    EXPECT_EQ(clamp_scroll_fractions(-0.5, 1.5), std::make_pair(0.0, 1.0));
}
