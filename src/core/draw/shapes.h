#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

struct Bounds {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct Rgba {
    int r = 255, g = 255, b = 255, a = 255;
    bool operator==(const Rgba&) const = default;
};

// Parses "#rrggbb"; anything else gives none.
std::optional<Rgba> parse_hex_color(std::string_view color);
// "#rrggbb" in lower case.
std::string to_hex(int r, int g, int b);

// `color` mixed `amount` (0–1) toward `target`, channels cut toward zero; a colour
// that is not "#rrggbb" (either side) returns `color` unchanged.
std::string _mix_color(std::string_view color, std::string_view target = "#ffffff", double amount = 0.16);
// The colour with an opacity; empty gives white, unreadable gives white too.
Rgba _hex_rgba(std::string_view color, int alpha = 255);

// The twelve corner points of the smoothed rounded rectangle, flat x, y sequence.
std::vector<double> rounded_rect_points(double x1, double y1, double x2, double y2, double radius);

// Pill geometry: two end ovals and the middle rectangle.
struct PillShapes {
    Bounds left_oval, right_oval, middle;
};
PillShapes pill_shapes(double x1, double y1, double x2, double y2);

// The first key whose bounds contain (x, y), edges included; items without bounds are skipped.
template <typename Key>
std::optional<Key> hit_test_bounds(double x, double y, const std::vector<std::pair<Key, std::optional<Bounds>>>& items) {
    for (const auto& [key, bounds] : items) {
        if (!bounds) continue;
        if (bounds->x1 <= x && x <= bounds->x2 && bounds->y1 <= y && y <= bounds->y2) return key;
    }
    return std::nullopt;
}

// "brand_icons/<name with unsafe characters as _, trimmed of _>.png".
std::string brand_icon_filename(std::string_view name);
// The icon-file stem of the maker's own products, or empty for other names.
std::string brand_stem(std::string_view name);
// Initials of a tool row without icon: first characters of the first two words
// ("++" read as "+"), upper-cased; the first two characters when that is empty.
std::string tool_initials(std::string_view name);

// A plain RGBA pixel buffer, row-major, used for generated images.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;  // width * height, transparent by default
    RgbaImage() = default;
    RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, Rgba{0, 0, 0, 0}) {}
    Rgba& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgba& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Even-odd scan-line fill of a polygon given as (x, y) corners.
void fill_polygon_on_image(RgbaImage& image, const std::vector<std::pair<double, double>>& points, Rgba color);
// The generated application icon: blue disc with a pale rim and a white bolt.
RgbaImage create_app_icon_image(int size);

}  // namespace velmora
