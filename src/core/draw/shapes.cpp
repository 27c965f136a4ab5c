/*
 * Small drawing helpers. They parse, format and mix hex colours, build point lists for rounded
 * rectangles and pills, and make icon filenames and fallback initials for tool rows. A scan-line
 * polygon fill is used to paint the generated application icon. The colour helpers fall back
 * instead of failing: mixing returns its input unchanged and _hex_rgba gives white when a colour
 * does not parse. create_app_icon_image paints its disc pixel by pixel, then passes the bolt
 * corners, scaled to the icon size, to fill_polygon_on_image.
 */
#include "core/draw/shapes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace velmora {

std::optional<Rgba> parse_hex_color(std::string_view color) {
    // Only exactly seven characters starting with '#' are accepted; three-digit short forms and
    // colour names give none.
    if (color.size() != 7 || color[0] != '#') return std::nullopt;
    int v[3];
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            char c = color[1 + i * 2 + k];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return std::nullopt;
            // Two hex digits make one channel: "7f" gives 7 * 16 + 15 = 127.
            value = value * 16 + d;
        }
        v[i] = value;
    }
    return Rgba{v[0], v[1], v[2], 255};
}

std::string to_hex(int r, int g, int b) {
    char buffer[8];
    // Channels are clamped so each prints as exactly two digits; the 8-byte buffer holds the seven
    // characters plus the terminator.
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", std::clamp(r, 0, 255), std::clamp(g, 0, 255),
                  std::clamp(b, 0, 255));
    return buffer;
}

std::string _mix_color(std::string_view color, std::string_view target, double amount) {
    auto s = parse_hex_color(color);
    auto t = parse_hex_color(target);
    if (!s || !t) return std::string(color);
    // A linear step toward the target, truncated toward zero: channel 200 moved 0.16 toward 255
    // gives 200 + 8.8, which becomes 208.
    auto mix = [amount](int a, int b) { return static_cast<int>(std::trunc(a + (b - a) * amount)); };
    return to_hex(mix(s->r, t->r), mix(s->g, t->g), mix(s->b, t->b));
}

Rgba _hex_rgba(std::string_view color, int alpha) {
    if (color.empty()) return {255, 255, 255, alpha};
    auto parsed = parse_hex_color(color);
    if (!parsed) return {255, 255, 255, alpha};
    parsed->a = alpha;
    return *parsed;
}

std::vector<double> rounded_rect_points(double x1, double y1, double x2, double y2, double r) {
    // Three points per corner: one on the incoming edge, the corner itself, and one on the
    // outgoing edge. The list starts on the top edge just past the top-left corner and ends on
    // that corner, closing the loop.
    return {x1 + r, y1, x2 - r, y1, x2, y1, x2, y1 + r, x2, y2 - r, x2, y2,
            x2 - r, y2, x1 + r, y2, x1, y2, x1, y2 - r, x1, y1 + r, x1, y1};
}

PillShapes pill_shapes(double x1, double y1, double x2, double y2) {
    // The radius is half the height, at least 1. Height 20 gives r = 10, so each end oval is 20 px
    // wide and the middle spans x1 + 10 to x2 - 10.
    double r = std::max(1.0, (y2 - y1) / 2.0);
    return {{x1, y1, x1 + 2 * r, y2}, {x2 - 2 * r, y1, x2, y2}, {x1 + r, y1, x2 - r, y2}};
}

std::string brand_icon_filename(std::string_view name) {
    std::string safe;
    for (unsigned char c : name) {
        // The c < 0x80 test keeps only ASCII bytes, so each byte of a multibyte character becomes
        // '_'.
        bool keep = std::isalnum(c) || c == '_' || c == '+' || c == '-';
        safe.push_back(keep && c < 0x80 ? static_cast<char>(c) : '_');
    }
    // Leading and trailing '_' are trimmed; a name that is empty or all underscores gives
    // "brand_icons/.png".
    auto first = safe.find_first_not_of('_');
    if (first == std::string::npos) safe.clear();
    else safe = safe.substr(first, safe.find_last_not_of('_') - first + 1);
    return "brand_icons/" + safe + ".png";
}

std::string brand_stem(std::string_view name) {
    static const std::pair<const char*, const char*> stems[] = {
        {"Bellquin", "bellquin"}, {"Posmar", "posmar"}, {"Zorvik", "zorvik"},
        {"Trindle", "trindle"},   {"Velmora", "velmora"},
    };
    // Exact, case-sensitive match against the fixed table; any other spelling gives an empty stem.
    for (const auto& [product, stem] : stems) {
        if (name == product) return stem;
    }
    return {};
}

std::string tool_initials(std::string_view name_in) {
    std::string name;
    for (std::size_t k = 0; k < name_in.size(); ++k) {
        name.push_back(name_in[k]);
        // Each "++" collapses to one '+': "C++ tools" becomes "C+ tools", whose initials are "CT".
        if (name_in[k] == '+' && k + 1 < name_in.size() && name_in[k + 1] == '+') ++k;
    }
    std::string initials;
    std::size_t words = 0, i = 0;
    while (i < name.size() && words < 2) {
        while (i < name.size() && std::isspace(static_cast<unsigned char>(name[i]))) ++i;
        if (i >= name.size()) break;
        // One whole UTF-8 character.
        std::size_t len = 1;
        unsigned char c = static_cast<unsigned char>(name[i]);
        // The lead byte sets the length: 0xF0 and up takes four bytes, 0xE0 three, 0xC0 two, and
        // any lower byte one.
        if (c >= 0xF0) len = 4;
        else if (c >= 0xE0) len = 3;
        else if (c >= 0xC0) len = 2;
        initials += name.substr(i, len);
        ++words;
        while (i < name.size() && !std::isspace(static_cast<unsigned char>(name[i]))) ++i;
    }
    // Reached only when the name is empty or all whitespace; it takes the first two bytes of the
    // original, uncollapsed name.
    if (initials.empty()) initials = std::string(name_in.substr(0, 2));
    for (char& ch : initials) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return initials;
}

void fill_polygon_on_image(RgbaImage& image, const std::vector<std::pair<double, double>>& points, Rgba color) {
    if (points.size() < 3 || image.width <= 0 || image.height <= 0) return;
    // The polygon's vertical extent picks which scan lines are tested.
    double low = points[0].second, high = points[0].second;
    for (const auto& p : points) {
        low = std::min(low, p.second);
        high = std::max(high, p.second);
    }
    const int y_start = std::max(0, static_cast<int>(low));
    const int y_end = std::min(image.height - 1, static_cast<int>(high + 1));
    std::vector<double> crossings;
    for (int y = y_start; y <= y_end; ++y) {
        crossings.clear();
        for (std::size_t i = 0; i < points.size(); ++i) {
            auto [x1, y1] = points[i];
            auto [x2, y2] = points[(i + 1) % points.size()];
            // Horizontal edges never cross a scan line and would divide by zero below.
            if (y1 == y2) continue;
            // An edge counts at its lower end but not its upper end. A vertex that two edges pass
            // through is therefore counted once, and a peak or valley is counted zero or two
            // times, which keeps the crossings paired.
            if (std::min(y1, y2) <= y && y < std::max(y1, y2)) crossings.push_back(x1 + (y - y1) * (x2 - x1) / (y2 - y1));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings are filled pairwise (first to second, third to fourth), which is the
        // even-odd rule; a leftover odd crossing is ignored.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const int from = std::max(0, static_cast<int>(crossings[i]));
            // The +1 includes the pixel holding the right crossing; both ends are clamped to the
            // image.
            const int to = std::min(image.width - 1, static_cast<int>(crossings[i + 1] + 1));
            for (int x = from; x <= to; ++x) image.at(x, y) = color;
        }
    }
}

RgbaImage create_app_icon_image(int size) {
    RgbaImage image(size, size);
    // The centre at (size - 1) / 2 makes the disc symmetric over pixel indices: size 64 gives c =
    // 31.5 and R = 27.52.
    const double c = (size - 1) / 2.0;
    const double R = 0.43 * size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double d = std::hypot(x - c, y - c);
            if (d <= R) {
                // Red rises from 22 on the top row to 56 on the bottom row; the max keeps a size
                // of 1 from dividing by zero.
                int red = static_cast<int>(22 + static_cast<double>(y) / std::max(size - 1, 1) * 34);
                image.at(x, y) = {red, 0x7f, 0xe5, 255};
            } else if (d <= R + 1.5) {
                image.at(x, y) = {0x93, 0xc5, 0xfd, 255};
            }
        }
    }
    // The corners are fractions of the icon size, so the bolt scales with it.
    const std::vector<std::pair<double, double>> bolt = {{0.55, 0.14}, {0.30, 0.54}, {0.48, 0.54},
                                                         {0.40, 0.86}, {0.72, 0.42}, {0.53, 0.42}};
    std::vector<std::pair<double, double>> scaled;
    for (auto [x, y] : bolt) scaled.emplace_back(x * size, y * size);
    fill_polygon_on_image(image, scaled, {255, 255, 255, 255});
    return image;
}

}  // namespace velmora
