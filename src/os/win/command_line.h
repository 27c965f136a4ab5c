#pragma once

// Building a CreateProcessW command line from an argument vector so that the
// child's parser (CommandLineToArgvW, and the C runtime's, which agrees on the
// output of this quoting) gives back exactly the same vector.
#include <string>
#include <vector>

namespace velmora::os::win {

// One argument after the program name: left alone when it has no blank and no
// quote; otherwise in quotes, with each quote as \" and each run of backslashes
// before a quote or the closing quote doubled.
void append_quoted_argument(std::wstring& line, const std::wstring& argument);

// The whole line. The program name follows other rules (no backslash escapes,
// it cannot hold a quote): it is quoted only when it has a blank. Throws
// std::invalid_argument for an empty vector, a program name holding a quote,
// or an argument holding a NUL character.
std::wstring build_command_line(const std::vector<std::wstring>& args);

}  // namespace velmora::os::win
