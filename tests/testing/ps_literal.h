#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::testing {

// Reads PowerShell single-quoted literals the way PowerShell's tokenizer does:
// a literal opens with ' or U+2018–U+201B, a doubled quote character of any of
// the five stands for one, and any other single quote ends the literal. Used to
// check that every value a script builder inserts comes back as one literal.
struct PsLiteral {
    std::size_t begin = 0, end = 0;  // byte offsets of the opening and past the closing quote
    std::string value;
};

// The literal that opens at `pos`, or none when `pos` holds no quote or the
// literal never closes.
std::optional<PsLiteral> read_ps_literal(std::string_view script, std::size_t pos);

// Every single-quoted literal of `script`, in order. Double-quoted strings,
// comments and here-strings are skipped as PowerShell would; an unterminated
// literal ends the list.
std::vector<PsLiteral> ps_literals(std::string_view script);

}  // namespace velmora::testing
