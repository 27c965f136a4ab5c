/*
 * Checks pure helpers for drawing and window settings with fixed inputs and exact expected
 * outputs. The expected values record how colours are rounded, how shapes are laid out and how
 * unreadable input falls back to defaults. Placement cases pass stored text through
 * parse_placement_file before restore_placement, the same order of calls the app needs.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/app/format.h"
#include "core/app/placement.h"
#include "core/draw/shapes.h"

using namespace velmora;

// Each channel moves toward the target by the amount and is truncated: 0 toward 255 by half is
// 127.5, written 7f. A colour or target that is not hex text returns the colour as given, and hex
// comes back in lower case.
TEST(MixColor, Examples) {
    struct Case {
        const char *color, *target;
        double amount;
        const char* expected;
    } cases[] = {
        {"#000000", "#ffffff", 0.5, "#7f7f7f"},
        {"#3b82f6", "#ffffff", 0.16, "#5a96f7"},
        {"white", "#000000", 0.5, "white"},
        {"#3B82F6", "#000000", 0.0, "#3b82f6"},
        {"#3b82f6", "black", 0.5, "#3b82f6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(_mix_color(c.color, c.target, c.amount), c.expected);
    }
    EXPECT_EQ(_mix_color("#3b82f6"), "#5a96f7") << "defaults: white, 16 %";
}

TEST(HexRgba, UnreadableAndEmptyGiveWhite) {
    // The alpha passes through. Empty or non-hex text gives white with that alpha, which defaults
    // to 255.
    EXPECT_EQ(_hex_rgba("#102030", 7), (Rgba{16, 32, 48, 7}));
    EXPECT_EQ(_hex_rgba("", 9), (Rgba{255, 255, 255, 9}));
    EXPECT_EQ(_hex_rgba("nope"), (Rgba{255, 255, 255, 255}));
}

TEST(Shapes, PillAndRoundedRectangle) {
    // The radius is half the height, 10 here, so each end oval is 20 wide and the middle runs from
    // 10 to 30.
    PillShapes pill = pill_shapes(0, 0, 40, 20);
    EXPECT_DOUBLE_EQ(pill.left_oval.x2 - pill.left_oval.x1, 20);
    EXPECT_DOUBLE_EQ(pill.right_oval.x1, 20);
    EXPECT_DOUBLE_EQ(pill.middle.x1, 10);
    EXPECT_DOUBLE_EQ(pill.middle.x2, 30);
    PillShapes flat = pill_shapes(0, 0, 40, 1);
    EXPECT_DOUBLE_EQ(flat.middle.x1, 1) << "radius never below 1";

    // The 24 values are 12 x,y pairs. The first three run along the top edge from x1 plus the
    // radius to the corner, and the last pair is the top-left corner itself.
    auto points = rounded_rect_points(2, 2, 188, 46, 14);
    ASSERT_EQ(points.size(), 24u);
    EXPECT_EQ(std::vector<double>(points.begin(), points.begin() + 6), (std::vector<double>{16, 2, 174, 2, 188, 2}));
    EXPECT_EQ(std::vector<double>(points.end() - 2, points.end()), (std::vector<double>{2, 2}));
}

TEST(Shapes, HitTestEdgesAndOrder) {
    // Entries without bounds are skipped and edges count as inside. Where the boxes overlap, as at
    // 20,20, the earlier entry wins.
    std::vector<std::pair<std::string, std::optional<Bounds>>> items = {
        {"none", std::nullopt}, {"a", Bounds{10, 10, 20, 20}}, {"b", Bounds{15, 15, 30, 30}}};
    struct Case {
        double x, y;
        std::optional<std::string> expected;
    } cases[] = {{10, 10, "a"}, {20, 20, "a"}, {25, 25, "b"}, {9.9, 10, std::nullopt}, {30, 30, "b"}, {31, 5, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(hit_test_bounds(c.x, c.y, items), c.expected);
    }
}

TEST(Shapes, BrandIconNamesAndInitials) {
    // Spaces and dots become underscores and plus signs stay. Parentheses and the blanks around
    // the name are dropped. Initials take the first letter of at most two words in upper case, and
    // blank text comes back unchanged.
    EXPECT_EQ(brand_icon_filename("Google Chrome"), "brand_icons/Google_Chrome.png");
    EXPECT_EQ(brand_icon_filename("Notepad++"), "brand_icons/Notepad++.png");
    EXPECT_EQ(brand_icon_filename("uBlock Origin"), "brand_icons/uBlock_Origin.png");
    EXPECT_EQ(brand_icon_filename("7.zip"), "brand_icons/7_zip.png");
    EXPECT_EQ(brand_icon_filename(" (Steam) "), "brand_icons/Steam.png");
    EXPECT_EQ(brand_stem("Trindle"), "trindle");
    EXPECT_EQ(brand_stem("trindle"), "");
    EXPECT_EQ(tool_initials("Notepad++"), "N");
    EXPECT_EQ(tool_initials("Google Chrome"), "GC");
    EXPECT_EQ(tool_initials("visual studio code"), "VS");
    EXPECT_EQ(tool_initials("  "), "  ");
}

TEST(GeneratedIcon, PixelsAndBolt) {
    RgbaImage icon = create_app_icon_image(32);
    const Rgba top = icon.at(16, 2);
    EXPECT_EQ(top.a, 255);
    EXPECT_EQ(top.b, 0xe5) << "a shade of the blue disc";
    EXPECT_EQ(top.g, 0x7f);
    EXPECT_EQ(icon.at(0, 0).a, 0) << "corners stay transparent";
    EXPECT_EQ(icon.at(16, 16), (Rgba{255, 255, 255, 255})) << "the bolt crosses the centre";
    // The shade runs from red 22 at the top row to 56 at the bottom.
    RgbaImage tall = create_app_icon_image(64);
    EXPECT_LT(tall.at(32, 6).r, tall.at(32, 58).r);
}

TEST(FillPolygon, EvenOddAndClipping) {
    RgbaImage image(10, 10);
    // The rectangle reaches past every edge, so the fill is clipped to the image and covers rows 0
    // to 2 only.
    fill_polygon_on_image(image, {{-5, -5}, {20, -5}, {20, 3}, {-5, 3}}, {1, 2, 3, 255});
    EXPECT_EQ(image.at(0, 0).a, 255);
    EXPECT_EQ(image.at(9, 2).a, 255);
    EXPECT_EQ(image.at(5, 5).a, 0);
    fill_polygon_on_image(image, {{1, 1}, {2, 2}}, {9, 9, 9, 255});  // not a polygon: ignored
    EXPECT_EQ(image.at(5, 5).a, 0);
}

TEST(Placement, RestoreCases) {
    // The defaults, 1280 by 800 centred in 1920 by 1040, give 320 and 120. Here widths are cut to
    // 1888 and heights to 976, and y is capped at the bottom minus the height minus 32, so 2000
    // becomes 1040 - 640 - 32 = 368. An unreadable height also resets the position, while numeric
    // text is read as a number.
    const WorkArea area{0, 0, 1920, 1040};
    struct Case {
        const char* name;
        const char* stored;
        int width, height, x, y;
        bool maximized;
    } cases[] = {
        {"no file", "{}", 1280, 800, 320, 120, false},
        {"small and off screen", R"({"width":900,"height":500,"x":-50,"y":2000})", 1000, 640, 0, 368, false},
        {"maximised kept", R"({"width":1300,"height":820,"x":10,"y":20,"maximized":true})", 1300, 820, 10, 20, true},
        {"huge and negative values clamped", R"({"width":99999999,"height":1e300,"x":-1e9,"y":1e9})", 1888, 976, 0,
         32, false},
        {"unreadable height keeps it and the rest at defaults", R"({"width":1100,"height":"tall","x":0,"y":0})", 1100,
         800, 320, 120, false},
        {"default position clamped after a stored width", R"({"width":1888,"height":null})", 1888, 800, 32, 120,
         false},
        {"numeric text read", R"({"width":"1200","height":700,"x":5,"y":6})", 1200, 700, 5, 6, false},
        {"not an object", "[1,2,3]", 1280, 800, 320, 120, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Placement p = restore_placement(area, parse_placement_file(c.stored));
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.maximized, c.maximized);
        EXPECT_EQ(p.min_width, 1180);
        EXPECT_EQ(p.min_height, 730);
        EXPECT_GE(p.x, area.left);
        EXPECT_LE(p.x + p.width, area.right);
    }
    // Unparsable text yields an empty object, which restores like a missing file.
    EXPECT_EQ(parse_placement_file("garbage {"), Json::object());
    EXPECT_EQ(placement_file_text(1280, 800, 320, 120, true),
              R"({"width":1280,"height":800,"x":320,"y":120,"maximized":true})");
}

TEST(Format, BytesAndUtf8) {
    struct Case {
        // Numbers, numeric text, null and empty text are read; other values give a dash. Units
        // step by 1024 with one decimal, so 500107862016 is 465.8 Go, and To is the largest unit
        // even at 2048.
        Json value;
        const char* expected;
    } cases[] = {
        {512, "512 o"},       {1536, "1.5 Ko"}, {0, "0 o"},           {nullptr, "0 o"}, {"", "0 o"},
        {"2048", "2.0 Ko"},   {"abc", "-"},     {Json::array(), "-"}, {500107862016.0, "465.8 Go"},
        {1024.0 * 1024 * 1024 * 1024 * 2048, "2048.0 To"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(format_bytes(c.value), c.expected);
    }
    EXPECT_EQ(decode_utf8_replace("ok \xC3\xA9"), "ok \xC3\xA9");
    // Each invalid byte becomes one replacement sequence, while a sequence cut off at the end
    // becomes just one.
    EXPECT_EQ(decode_utf8_replace("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(decode_utf8_replace("\xE2\x82"), "\xEF\xBF\xBD") << "a cut sequence is one replacement";
    EXPECT_EQ(decode_utf8_replace("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD") << "surrogates are invalid";
    // Ties go to the even neighbour, so 0.5 gives 0 and 2.5 gives 2.
    EXPECT_EQ(round_half_even(0.5), 0);
    EXPECT_EQ(round_half_even(1.5), 2);
    EXPECT_EQ(round_half_even(2.5), 2);
}
