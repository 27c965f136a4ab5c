/*
 * Holds the e-mail copier's value rules. Stored settings come back through restore_emails, saves
 * go through emails_to_save, and clean_pasted_text trims pasted text and flattens it to one line,
 * working on decoded code points.
 */
#include "core/online/emails.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app/case_folding.h"
#include "core/app/constants.h"

namespace velmora::online {

namespace {

bool control_character(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// What a trim drops at the ends: controls and the Unicode spaces.
bool blank_or_control(char32_t c) {
    return control_character(c) || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) ||
           c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

std::string placeholder_or_example(std::string_view text) {
    return text.empty() ? std::string(EXAMPLE_EMAIL) : std::string(text);
}

std::vector<std::string> restore_emails(const Json& stored) {
    std::vector<std::string> rows;
    if (!stored.is_array()) return rows;
    for (const Json& item : stored) {
        // The cap is checked before each item, so items past it are never read, even valid ones.
        if (rows.size() >= static_cast<std::size_t>(MAX_EMAIL_ROWS)) break;
        if (item.is_string()) rows.push_back(item.get<std::string>());
    }
    return rows;
}

std::vector<std::string> emails_to_save(const std::vector<std::string>& values) {
    std::vector<std::string> kept;
    for (const std::string& value : values) {
        // The linear search keeps the first of equal values and keeps row order. Values are
        // compared byte for byte.
        if (value.empty() || std::find(kept.begin(), kept.end(), value) != kept.end()) continue;
        kept.push_back(value);
    }
    return kept;
}

std::string clean_pasted_text(std::string_view text) {
    const std::u32string points = utf8_decode(text);
    // Every control character also counts as blank, so after trimming, the first and last kept
    // code points are never controls.
    std::size_t first = 0, last = points.size();
    while (first < last && blank_or_control(points[first])) ++first;
    while (last > first && blank_or_control(points[last - 1])) --last;
    std::u32string cleaned;
    // The limit counts kept code points, added spaces included. A longer paste is cut there
    // without splitting a character.
    for (std::size_t i = first; i < last && cleaned.size() < EMAIL_FIELD_LIMIT; ++i) {
        if (!control_character(points[i])) {
            cleaned.push_back(points[i]);
        } else if (!control_character(points[i - 1])) {
            cleaned.push_back(U' ');
        }
    }
    return utf8_encode(cleaned);
}

}  // namespace velmora::online
