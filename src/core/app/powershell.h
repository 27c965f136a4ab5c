#pragma once

#include <string>
#include <string_view>

namespace velmora {

// `value` as a PowerShell single-quoted literal: every character that PowerShell
// reads as a single quote (' and U+2018 to U+201B) doubled, between two quotes.
// Invalid UTF-8 is kept byte for byte.
std::string ps_quote(std::string_view value);

}  // namespace velmora
