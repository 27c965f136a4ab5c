/*
 * Turns byte counts and outside bytes into display text: sizes in steps of 1024 from o to To,
 * UTF-8 repaired with U+FFFD, text flattened to one line, and halves rounded to even. single_line
 * runs decode_utf8_replace first, so its byte checks only meet valid sequences.
 */
#include "core/app/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace velmora {

std::string format_bytes(double value) {
    if (!std::isfinite(value)) return "-";
    static const char* units[] = {"o", "Ko", "Mo", "Go", "To"};
    double size = value;
    int unit = 0;
    // Stops at To: 2^50 bytes gives "1024.0 To". fabs lets negatives scale too, -2048 giving "-2.0
    // Ko".
    while (std::fabs(size) >= 1024.0 && unit < 4) {
        size /= 1024.0;
        ++unit;
    }
    char buffer[64];
    if (unit == 0) {
        // Below 1024 the count is truncated, not rounded: 512.7 gives "512 o".
        std::snprintf(buffer, sizeof buffer, "%lld o", static_cast<long long>(size));
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f %s", size, units[unit]);
    }
    return buffer;
}

std::string format_bytes(const Json& value) {
    if (value.is_null()) return format_bytes(0.0);
    if (value.is_number()) return format_bytes(value.get<double>());
    if (value.is_boolean()) return format_bytes(value.get<bool>() ? 1.0 : 0.0);
    if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.empty()) return format_bytes(0.0);
        char* end = nullptr;
        // strtod skips leading white space; trailing spaces are allowed, anything else after the
        // number gives "-": "12 " is "12 o", while "12a" and "abc" give "-".
        double v = std::strtod(s.c_str(), &end);
        while (end && *end == ' ') ++end;
        if (end == s.c_str() || (end && *end)) return "-";
        return format_bytes(v);
    }
    return "-";
}

std::string decode_utf8_replace(std::string_view in) {
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    std::size_t i = 0;
    const std::size_t n = in.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < n) {
        unsigned char c = byte(i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        // The lead byte fixes the length; C0, C1, F5-FF and lone continuation bytes have none and
        // become one U+FFFD each. The second byte's bounds refuse overlong forms (E0, F0),
        // surrogates (ED) and values past U+10FFFF (F4).
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        if (len == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Maximal valid prefix: one replacement for a truncated sequence.
        std::size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            unsigned char b = byte(i + k);
            unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) break;
        }
        // The bad byte is not consumed: E2 82 41 gives one U+FFFD for E2 82, then 'A'.
        if (k == len) {
            out.append(in.substr(i, len));
        } else {
            out += replacement;
        }
        i += k;
    }
    return out;
}

std::string single_line(std::string_view text) {
    std::string out = decode_utf8_replace(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c < 0x20 || c == 0x7F) {
            out[i] = ' ';
        } else if (c == 0xC2 && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) <= 0x9F) {
            // U+0080-U+009F (NEL among them): two bytes become one space.
            out.replace(i, 2, " ");
        } else if (c == 0xE2 && i + 2 < out.size() && out[i + 1] == '\x80' &&
                   (out[i + 2] == '\xA8' || out[i + 2] == '\xA9')) {
            // U+2028 and U+2029 are E2 80 A8 and A9; like the C1 case this shortens the string, so
            // the next index is the following character.
            out.replace(i, 3, " ");
        }
    }
    return out;
}

long long round_half_even(double value) {
    // 2.5 gives 2, 3.5 gives 4, -0.5 gives 0.
    double r = std::nearbyint(value);  // default rounding mode: to nearest, ties to even
    return static_cast<long long>(r);
}

}  // namespace velmora
