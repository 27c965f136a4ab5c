#include "os/win/command_line.h"

#include <stdexcept>

namespace velmora::os::win {

// The parsing rules are those of CommandLineToArgvW and of the C runtime:
// 2n backslashes before a quote give n backslashes and the quote toggles
// quoting; 2n+1 backslashes before a quote give n backslashes and a literal
// quote; backslashes anywhere else are literal.
void append_quoted_argument(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    // Doubled so that the closing quote is not escaped by them.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring build_command_line(const std::vector<std::wstring>& args) {
    if (args.empty()) throw std::invalid_argument("empty command");
    for (const auto& a : args) {
        if (a.find(L'\0') != std::wstring::npos) throw std::invalid_argument("argument holds a NUL character");
    }
    const std::wstring& program = args.front();
    if (program.empty()) throw std::invalid_argument("empty program name");
    if (program.find(L'"') != std::wstring::npos) throw std::invalid_argument("program name holds a quote");
    std::wstring line;
    if (program.find_first_of(L" \t") != std::wstring::npos) {
        line = L'"' + program + L'"';
    } else {
        line = program;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        line += L' ';
        append_quoted_argument(line, args[i]);
    }
    return line;
}

}  // namespace velmora::os::win
