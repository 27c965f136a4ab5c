#pragma once

// Full Unicode case folding (CaseFolding.txt statuses C and F), the
// language-independent form in which "Straße" and "STRASSE" are equal.
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// `text` (UTF-8) case-folded; invalid bytes become U+FFFD.
std::string casefold(std::string_view text);

// Code points of a UTF-8 text; invalid bytes (bad sequences, overlong forms,
// surrogates) become U+FFFD.
std::u32string utf8_decode(std::string_view text);
std::string utf8_encode(std::u32string_view text);
// Whether `text` is well-formed UTF-8.
bool valid_utf8(std::string_view text);

namespace detail {
struct CaseFoldEntry {
    char32_t code;
    char32_t folded[3];  // unused places are 0
};
// Sorted by code; generated into case_folding_table.cpp.
extern const CaseFoldEntry CASE_FOLDING[];
extern const std::size_t CASE_FOLDING_COUNT;
}  // namespace detail

}  // namespace velmora
