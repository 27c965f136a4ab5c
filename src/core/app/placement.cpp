/*
 * Converts a screen's work area from physical to logical pixels, and turns a stored JSON placement
 * object into a window size, position and minimum size that fit that area. restore_placement
 * starts from a centred default, reads each stored value through whole_number, then clamps it. The
 * file helpers parse the stored text leniently and write it back as a five-key object.
 */
#include "core/app/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

// A stored value as a whole number: numbers are truncated, numeric strings are
// parsed; anything else (or a value beyond int range) cannot be read.
std::optional<long long> whole_number(const Json& value) {
    // Cap on every value read; clamp_int narrows the result to int later.
    constexpr double limit = 1e12;
    // Booleans read as 1 or 0.
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            auto v = value.get<unsigned long long>();
            return static_cast<long long>(std::min<unsigned long long>(v, static_cast<unsigned long long>(limit)));
        }
        return std::clamp<long long>(value.get<long long>(), -limit, limit);
    }
    if (value.is_number_float()) {
        double v = value.get<double>();
        if (!std::isfinite(v)) return std::nullopt;
        // Truncated toward zero: 3.9 gives 3, -3.9 gives -3.
        return static_cast<long long>(std::trunc(std::clamp(v, -limit, limit)));
    }
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        try {
            std::size_t used = 0;
            // stoll skips leading blanks and takes a sign; trailing blanks are skipped below, and
            // anything else after the digits ("12px", "12.5") makes the value unreadable.
            long long v = std::stoll(s, &used);
            while (used < s.size() && std::isspace(static_cast<unsigned char>(s[used]))) ++used;
            if (used != s.size()) return std::nullopt;
            return std::clamp<long long>(v, -limit, limit);
        } catch (...) {
            // Non-numeric or overlong text makes stoll throw and counts as unreadable.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

int clamp_int(long long v) {
    return static_cast<int>(std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

WorkArea logical_work_area(const WorkArea& physical, int screen_left, int screen_top, double ratio) {
    // NaN, infinities, zero and negative ratios all fall back to 1, so nothing below divides by
    // zero.
    if (!(ratio > 0.0) || !std::isfinite(ratio)) ratio = 1.0;
    // A tiny allowance so that 1600 / 1.25 stays 1280 despite rounding errors.
    constexpr double allowance = 1e-9;
    auto offset = [ratio](int from, int origin) {
        // Only the distance from the screen's origin is scaled: a second screen at 1920 whose area
        // starts at 1920 keeps left at 1920 for any ratio.
        return clamp_int(std::llround((static_cast<double>(from) - origin) / ratio)) + origin;
    };
    auto length = [ratio](int from, int to) {
        // Floors the scaled size: 1601 physical pixels at 1.25 give floor(1280.8) = 1280.
        return clamp_int(static_cast<long long>(std::floor((static_cast<double>(to) - from) / ratio + allowance)));
    };
    WorkArea out;
    out.left = offset(physical.left, screen_left);
    out.top = offset(physical.top, screen_top);
    out.right = out.left + length(physical.left, physical.right);
    out.bottom = out.top + length(physical.top, physical.bottom);
    return out;
}

Placement restore_placement(const WorkArea& area, const Json& stored_in) {
    const Json stored = stored_in.is_object() ? stored_in : Json::object();
    const int aw = area.right - area.left;
    const int ah = area.bottom - area.top;
    // Rounds toward negative infinity, so a window larger than the area is offset by -8 for -15/2,
    // not by C++'s -7.
    auto floor_div = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };

    Placement p;
    // Default 1280 by 800, shrunk to leave 32 and 64 pixels of the area free; on a 1920 by 1040
    // area it sits at left+320, top+120.
    p.width = std::min(1280, aw - 32);
    p.height = std::min(800, ah - 64);
    p.x = area.left + floor_div(aw - p.width, 2);
    p.y = area.top + floor_div(ah - p.height, 2);

    // Each value in turn; the first unreadable one leaves it and the rest at their
    // defaults. The clamps still apply to defaults, so that a stored width never
    // pushes the default position off the work area.
    long long width = p.width, height = p.height, x = p.x, y = p.y;
    bool readable = true;
    auto take = [&](const char* key, long long& target) {
        if (!readable) return;
        if (!stored.contains(key)) return;
        auto v = whole_number(stored[key]);
        if (!v) {
            readable = false;
            return;
        }
        target = *v;
    };
    take("width", width);
    // The work-area cap is applied last and wins over the 1000 minimum: with aw 1000, a stored
    // 1200 becomes min(1200, 968) = 968.
    p.width = clamp_int(std::min<long long>(std::max<long long>(1000, width), aw - 32));
    take("height", height);
    p.height = clamp_int(std::min<long long>(std::max<long long>(640, height), ah - 64));
    take("x", x);
    // Keeps the right edge inside the area; when the window is wider than the area, the outer max
    // puts it at area.left.
    p.x = clamp_int(std::max<long long>(area.left, std::min<long long>(x, area.right - p.width)));
    take("y", y);
    // Keeps a further 32 pixels free below the window's bottom edge.
    p.y = clamp_int(std::max<long long>(area.top, std::min<long long>(y, area.bottom - p.height - 32)));

    p.min_width = std::min(1180, aw - 32);
    p.min_height = std::min(730, ah - 64);
    auto maximized = stored.find("maximized");
    // Only a JSON true maximizes; the string "true" or the number 1 do not.
    p.maximized = maximized != stored.end() && maximized->is_boolean() && maximized->get<bool>();
    return p;
}

Json parse_placement_file(const std::string& text) {
    // The non-throwing parse marks a syntax error as discarded; arrays, numbers and other
    // non-objects are replaced by an empty object too.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return Json::object();
    return parsed;
}

std::string placement_file_text(int width, int height, int x, int y, bool maximized) {
    Json out = Json::object();
    out["width"] = width;
    out["height"] = height;
    out["x"] = x;
    out["y"] = y;
    out["maximized"] = maximized;
    // Ordered JSON keeps the key order set above, and dump without indent writes one line.
    return out.dump();
}

}  // namespace velmora
