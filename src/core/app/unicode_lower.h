#pragma once

// The program's own Unicode lower case and letter-or-number test, from one
// generated table (tools/unicode_lower.py), so that names derived from them are
// the same on every build and platform whatever the C library's locale says.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// `text` (UTF-8) with the full lower-case mapping of every code point applied
// ("É" gives "é", "İ" gives "i" and a combining dot). Encoded surrogates
// (unpaired halves carried as WTF-8) are dropped; other invalid bytes become
// U+FFFD.
std::string lower_case(std::string_view text);

// True for a letter or a number of any script (general categories L* and N*,
// "²" and "Ⅻ" included; combining marks are not).
bool is_letter_or_number(char32_t code_point);

namespace detail {
struct LowerEntry {
    char32_t code;
    char32_t lower[2];  // an unused place is 0
};
struct CodeRange {
    char32_t first, last;
};
// Sorted by code; generated into unicode_lower_table.cpp.
extern const LowerEntry LOWER_CASE[];
extern const std::size_t LOWER_CASE_COUNT;
// Code points above ASCII; sorted, disjoint.
extern const CodeRange LETTERS_AND_NUMBERS[];
extern const std::size_t LETTERS_AND_NUMBERS_COUNT;
}  // namespace detail

}  // namespace velmora
