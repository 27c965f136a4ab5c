#pragma once

// Command lines and the arguments CommandLineToArgvW makes of them. The core
// suite checks the portable splitter against this table; under Wine the same
// table runs against the real function.
#include <string>
#include <vector>

namespace velmora::testing {

struct SplitCase {
    const char* line;
    std::vector<std::string> args;
};

inline const SplitCase SPLIT_CASES[] = {
    {R"(C:\Apps\unins000.exe)", {R"(C:\Apps\unins000.exe)"}},
    {R"("C:\Program Files\App\unins000.exe" /SILENT)", {R"(C:\Program Files\App\unins000.exe)", "/SILENT"}},
    {R"("C:\Program Files\App\uninstall.exe")", {R"(C:\Program Files\App\uninstall.exe)"}},
    // The program name knows no escapes and ends at its closing quote.
    {R"("C:\a b\"x y)", {R"(C:\a b\)", "x", "y"}},
    {"prog a   b\tc", {"prog", "a", "b", "c"}},
    {R"(prog "a b" c)", {"prog", "a b", "c"}},
    {R"(prog a\\b)", {"prog", R"(a\\b)"}},
    {R"(prog a\"b)", {"prog", R"(a"b)"}},
    {R"(prog a\\"b c")", {"prog", R"(a\b c)"}},
    {R"(prog a\\\"b)", {"prog", R"(a\"b)"}},
    {R"(prog "")", {"prog", ""}},
    {R"(prog "" "")", {"prog", "", ""}},
    // Two quotes inside quotes: one literal quote, and the quotes are closed.
    {R"(prog "a""b")", {"prog", R"(a"b)"}},
    {R"(prog "a""b c")", {"prog", R"(a"b)", "c"}},
    {R"(prog """a""")", {"prog", R"("a")"}},
    {R"(prog """")", {"prog", R"(")"}},
    {R"(prog "end\\")", {"prog", R"(end\)"}},
    {"prog trailing ", {"prog", "trailing"}},
    {R"(MsiExec.exe /I{1234-ABCD})", {"MsiExec.exe", "/I{1234-ABCD}"}},
};

}  // namespace velmora::testing
