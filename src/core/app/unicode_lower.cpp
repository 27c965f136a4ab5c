/*
 * Gives locale-independent lower-casing and a letter-or-number test. Both run on generated, sorted
 * tables searched by binary search. lower_case strips encoded surrogates, decodes the text, maps
 * each code point (ASCII directly, the rest through LOWER_CASE) and re-encodes the result.
 */
#include "core/app/unicode_lower.h"

#include <algorithm>

#include "core/app/case_folding.h"

namespace velmora {

namespace {

// Drops every three-byte sequence that encodes a UTF-16 surrogate (ED A0..BF
// 80..BF): UTF-8 cannot carry one, so such a half has no text to lower-case.
std::string without_surrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        // The sequence is dropped only when all three bytes are present; a truncated ED sequence
        // at the end is copied through as it is.
        if (at(i) == 0xED && i + 2 < text.size() && at(i + 1) >= 0xA0 && at(i + 1) <= 0xBF &&
            (at(i + 2) & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

std::string lower_case(std::string_view text) {
    const std::u32string decoded = utf8_decode(without_surrogates(text));
    std::u32string lowered;
    lowered.reserve(decoded.size());
    const detail::LowerEntry* begin = detail::LOWER_CASE;
    const detail::LowerEntry* end = detail::LOWER_CASE + detail::LOWER_CASE_COUNT;
    for (char32_t cp : decoded) {
        // ASCII skips the table search: 'A'..'Z' become lower case by adding 32.
        if (cp < 0x80) {
            lowered += (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
            continue;
        }
        // The search needs LOWER_CASE sorted by code. It finds the first entry whose code is not
        // below cp, and a miss leaves the code point unchanged.
        const auto* found = std::lower_bound(
            begin, end, cp, [](const detail::LowerEntry& e, char32_t value) { return e.code < value; });
        if (found == end || found->code != cp) {
            lowered += cp;
            continue;
        }
        lowered += found->lower[0];
        // A second code point is appended only where the mapping expands into two.
        if (found->lower[1]) lowered += found->lower[1];
    }
    return utf8_encode(lowered);
}

bool is_letter_or_number(char32_t cp) {
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    const detail::CodeRange* begin = detail::LETTERS_AND_NUMBERS;
    const detail::CodeRange* end = detail::LETTERS_AND_NUMBERS + detail::LETTERS_AND_NUMBERS_COUNT;
    // upper_bound finds the first range that starts after cp. Because the ranges are sorted and
    // disjoint, only the range before it can contain cp, so the test reduces to cp <= that range's
    // last. When no range starts at or below cp, the result is false.
    const auto* after =
        std::upper_bound(begin, end, cp, [](char32_t value, const detail::CodeRange& r) { return value < r.first; });
    return after != begin && cp <= (after - 1)->last;
}

}  // namespace velmora
