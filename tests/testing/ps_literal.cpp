/*
 * Scans PowerShell text for single-quoted literals. quote_at recognises one quote character and
 * reports its byte length. read_ps_literal reads one literal from its opening quote, and
 * ps_literals walks a whole script, skipping double-quoted strings, comments and backtick escapes
 * so quotes inside them are not taken for literals.
 */
#include "testing/ps_literal.h"

namespace velmora::testing {

namespace {
// Returns 1 for an ASCII quote, 3 for the UTF-8 form of U+2018 to U+201B, and 0 otherwise,
// including at or past the end.
std::size_t quote_at(std::string_view s, std::size_t i) {
    if (i >= s.size()) return 0;
    if (s[i] == '\'') return 1;
    if (i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(s[i + 2]);
        if (third >= 0x98 && third <= 0x9B) return 3;
    }
    return 0;
}
}  // namespace

std::optional<PsLiteral> read_ps_literal(std::string_view s, std::size_t pos) {
    const std::size_t open = quote_at(s, pos);
    if (open == 0) return std::nullopt;
    PsLiteral literal;
    literal.begin = pos;
    std::size_t i = pos + open;
    while (i < s.size()) {
        const std::size_t q = quote_at(s, i);
        if (q == 0) {
            literal.value.push_back(s[i++]);
            continue;
        }
        // Example: 'it''s' yields value it's and end 7. The quote at 3 is followed by another,
        // while the one at 6 is followed by the end.
        const std::size_t next = quote_at(s, i + q);
        if (next != 0) {
            // Two quote characters in a row stand for the first one.
            literal.value.append(s.substr(i, q));
            i += q + next;
            continue;
        }
        literal.end = i + q;
        return literal;
    }
    return std::nullopt;
}

std::vector<PsLiteral> ps_literals(std::string_view s) {
    std::vector<PsLiteral> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (quote_at(s, i) != 0) {
            auto literal = read_ps_literal(s, i);
            // An unterminated literal would run to the end of the script, so scanning stops.
            if (!literal) break;
            i = literal->end;
            out.push_back(std::move(*literal));
        } else if (s[i] == '"') {
            // A double-quoted string: `" escapes, "" is a quote.
            ++i;
            while (i < s.size()) {
                // A backtick and the character after it are skipped together, so an escaped quote
                // does not end the string.
                if (s[i] == '`') {
                    i += 2;
                } else if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        i += 2;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    ++i;
                }
            }
        } else if (s[i] == '#') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (s[i] == '`') {
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace velmora::testing
