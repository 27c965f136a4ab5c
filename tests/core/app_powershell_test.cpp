/*
 * Checks ps_quote, which wraps a value in single quotes for a PowerShell script, against a test
 * reader of single-quoted literals. PowerShell treats the typographic single quotes as quote
 * characters too, so each of them is doubled like ', while double quotes stay as they are.
 */
#include <gtest/gtest.h>

#include "core/app/powershell.h"
#include "testing/ps_literal.h"

using namespace velmora;

namespace {
struct QuoteCase {
    const char* value;
    const char* quoted;
};
}  // namespace

TEST(PowerShellQuote, DoublesEveryQuoteCharacter) {
    const QuoteCase cases[] = {
        {"", "''"},
        {"it's", "'it''s'"},
        {"L\u2019\u00CEle", "'L\u2019\u2019\u00CEle'"},
        {"\u2018a\u201A\u201B", "'\u2018\u2018a\u201A\u201A\u201B\u201B'"},
        {"\u201C\u201D", "'\u201C\u201D'"},  // double quotes are plain text in a single-quoted literal
        {"$(calc) `n", "'$(calc) `n'"},
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ps_quote(c.value), c.quoted);
    }
}

TEST(PowerShellQuote, HostileValuesComeBackAsOneLiteral) {
    const char* hostile[] = {"'; Remove-Item C:\\ -Recurse; '",
                             "\u2019; Stop-Computer; \u2018",
                             "$(Invoke-Expression x)",
                             "a`'b",
                             "''''",
                             "\u2019\u2019\u2019",
                             "C:\\Jeux\\L\u2019\u00CEle\\unins.exe",
                             "\xE2\x80"};
    for (const char* value : hostile) {
        SCOPED_TRACE(value);
        // Each value must come back as exactly one literal that ends right before "; exit 0", so
        // no part of the value leaves the literal.
        const std::string script = "Write-Output " + ps_quote(value) + "; exit 0";
        const auto literals = velmora::testing::ps_literals(script);
        ASSERT_EQ(literals.size(), 1u);
        EXPECT_EQ(literals[0].value, value);
        EXPECT_EQ(script.substr(literals[0].end), "; exit 0");
    }
}

TEST(PowerShellLiteralReader, EndsAtAnyLoneQuoteAndSkipsDoubleQuotedText) {
    // The reader skips the double-quoted "it's" and the # comment line, and a lone typographic
    // quote ends a literal just as ' does, so the first literal closes after a.
    const auto literals = velmora::testing::ps_literals("\"it's\" # it's\n'a\u2019 'c'");
    ASSERT_EQ(literals.size(), 2u);
    EXPECT_EQ(literals[0].value, "a");
    EXPECT_EQ(literals[1].value, "c");
    EXPECT_FALSE(velmora::testing::read_ps_literal("'never closed", 0));
}
