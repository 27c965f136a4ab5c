/*
 * Decodes UTF-8 into code points, encodes them back, checks whether text is well-formed, and
 * applies full case folding. Every reader goes through next_code_point, which turns each bad byte
 * into U+FFFD and advances one byte, so decoding never fails and the bytes that follow are read
 * afresh. casefold decodes the text, finds each code point in the sorted CASE_FOLDING table by
 * binary search, and re-encodes either the code point itself or its folded ones.
 */
#include "core/app/case_folding.h"

#include <algorithm>

namespace velmora {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The code point starting at `i`, or U+FFFD for one invalid byte; `i` moves on.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0, minimum = 0;
    // Lead bytes C0 and C1 are left out because they only start overlong two-byte forms, and F5
    // and above because they would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return REPLACEMENT;
    }
    // A truncated sequence consumes only its lead byte, so the bytes after it are decoded on their
    // own.
    if (i + length > text.size()) {
        ++i;
        return REPLACEMENT;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return REPLACEMENT;
        }
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms fail the minimum: E0 80 80 gives 0, which is below 0x800. Surrogates and
    // values above U+10FFFF are refused too.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return REPLACEMENT;
    }
    i += length;
    return value;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Example: U+00E9 gives C3 (0xC0 | 3), then A9 (0x80 | 0x29).
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u32string utf8_decode(std::string_view text) {
    std::u32string out;
    // Each code point takes at least one byte, so the byte count bounds the size of the result.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) out += next_code_point(text, i);
    return out;
}

std::string utf8_encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) append_utf8(out, c);
    return out;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = next_code_point(text, i);
        // A real U+FFFD takes three bytes; a replaced byte only one.
        if (c == REPLACEMENT && i - at != 3) return false;
    }
    return true;
}

std::string casefold(std::string_view text) {
    const detail::CaseFoldEntry* begin = detail::CASE_FOLDING;
    const detail::CaseFoldEntry* end = begin + detail::CASE_FOLDING_COUNT;
    std::string out;
    out.reserve(text.size());
    for (char32_t c : utf8_decode(text)) {
        // The binary search relies on the table being sorted by code.
        const auto* hit = std::lower_bound(begin, end, c,
                                           [](const detail::CaseFoldEntry& e, char32_t code) { return e.code < code; });
        if (hit == end || hit->code != c) {
            append_utf8(out, c);
            continue;
        }
        // Zeros mark unused places, so a one-to-one folding appends one code point and a full
        // folding up to three, as ß gives ss.
        for (char32_t f : hit->folded) {
            if (f) append_utf8(out, f);
        }
    }
    return out;
}

}  // namespace velmora
