#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace velmora {

// The text without leading and trailing blanks (space, tab, CR, LF).
inline std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Calls `line_fn` with each line of `text`, without its "\n" (a final line
// without one counts). A callback that returns bool stops the walk with false.
template <typename F>
void for_each_line(std::string_view text, F&& line_fn) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if constexpr (std::is_same_v<std::invoke_result_t<F&, std::string_view>, bool>) {
            if (!line_fn(line)) return;
        } else {
            line_fn(line);
        }
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

// ASCII letters lower-cased; other bytes (UTF-8 included) unchanged.
inline std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// UTF-8 code points: counting and cutting never split a sequence.
inline bool utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

inline std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) count += utf8_continuation(c) ? 0 : 1;
    return count;
}

// The first `count` code points.
inline std::string utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (!utf8_continuation(text[i])) {
            if (count == 0) break;
            --count;
        }
    }
    return std::string(text.substr(0, i));
}

// The last `count` code points.
inline std::string utf8_suffix(std::string_view text, std::size_t count) {
    std::size_t i = text.size();
    while (i > 0 && count > 0) {
        --i;
        if (!utf8_continuation(text[i])) --count;
    }
    return std::string(text.substr(i));
}

}  // namespace velmora
