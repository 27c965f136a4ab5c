#pragma once

#include <string>
#include <string_view>

#include "core/app/json_fwd.h"

namespace velmora {

// A byte count in steps of 1024: "512 o", "1.5 Ko", … up to "To".
std::string format_bytes(double value);
// Any JSON value: absent/null/empty string count as 0, numeric strings are read,
// anything else that is not a number gives "-".
std::string format_bytes(const Json& value);

// Replaces invalid UTF-8 sequences by U+FFFD, as a lenient decoder does.
std::string decode_utf8_replace(std::string_view bytes);

// Outside text made safe for one line: invalid UTF-8 replaced as above, and every
// control character (C0, DEL, C1) and line or paragraph separator (U+2028,
// U+2029) turned into a space.
std::string single_line(std::string_view text);

// Python-style rounding of half to even, used by shown percentages.
long long round_half_even(double value);

}  // namespace velmora
