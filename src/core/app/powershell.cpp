#include "core/app/powershell.h"

namespace velmora {

namespace {
// The length of the single-quote character at `text[i]`, or 0. PowerShell's
// tokenizer treats the typographic quotes U+2018–U+201B (UTF-8 E2 80 98–9B)
// exactly as the ASCII apostrophe.
std::size_t quote_length(std::string_view text, std::size_t i) {
    if (text[i] == '\'') return 1;
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[i + 2]);
        if (third >= 0x98 && third <= 0x9B) return 3;
    }
    return 0;
}
}  // namespace

std::string ps_quote(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back('\'');
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t quote = quote_length(value, i);
        if (quote == 0) {
            out.push_back(value[i++]);
            continue;
        }
        out.append(value.substr(i, quote));
        out.append(value.substr(i, quote));
        i += quote;
    }
    out.push_back('\'');
    return out;
}

}  // namespace velmora
