// The firewall page's logic: reading and showing block rules, the names and
// scripts of the program's own rules, and the search for executables.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/app/platform.h"
#include "core/app/unicode_lower.h"
#include "core/network/firewall.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"
#include "testing/ps_literal.h"

using namespace velmora;
using namespace velmora::network;
using velmora::testing::ps_literals;
using velmora::testing::TempDir;

namespace fs = std::filesystem;

namespace {

// Returns the value of each literal that ps_literals finds in the script, in order, so the tests
// compare values rather than their quoted forms.
std::vector<std::string> literal_values(const std::string& script) {
    std::vector<std::string> out;
    for (const auto& literal : ps_literals(script)) out.push_back(literal.value);
    return out;
}

// Counts exact matches; the script tests use it to show a value appears as exactly one literal.
std::size_t count_of(const std::vector<std::string>& values, const std::string& value) {
    return static_cast<std::size_t>(std::count(values.begin(), values.end(), value));
}

// Builds an enabled block rule with profile "7"; an empty program stands for a rule without a
// program.
FirewallRule rule(std::string name, std::string direction = "Outbound", std::string program = {}) {
    return {std::move(name), std::move(direction), "Block", "True", "7", std::move(program)};
}

}  // namespace

// ----- Parsing -------------------------------------------------------------------------

TEST(FirewallParse, ShapesOfTheReadOutput) {
    const FirewallRule one{"App", "Inbound", "Block", "True", "7", "C:\\app.exe"};
    // The JSON escapes the backslash, so the parsed program holds a single backslash and equals
    // one.
    const std::string object =
        R"({"name":"App","direction":"Inbound","action":"Block","enabled":"True","profile":"7","program":"C:\\app.exe"})";
    // A bare object or an array is accepted, a BOM and CRLF lines around the JSON are tolerated,
    // and empty or blank output gives no rules. Null values and missing keys become empty text, a
    // number keeps its digits, and true becomes "True".
    struct Case {
        const char* label;
        std::string output;
        std::vector<FirewallRule> expected;
    } cases[] = {
        {"one object is one row", object, {one}},
        {"an array of one", "[" + object + "]", {one}},
        {"BOM and blank lines around it", "\xEF\xBB\xBF\r\n" + object + "\r\n", {one}},
        {"empty array", "[]", {}},
        {"empty output", "", {}},
        {"blank output", " \r\n", {}},
        {"null values and missing keys become empty",
         R"([{"name":"Sys","direction":"Outbound","action":"Block","enabled":null,"profile":"","program":null},{"name":"X"}])",
         {{"Sys", "Outbound", "Block", "", "", ""}, {"X", "", "", "", "", ""}}},
        {"numbers and booleans become text",
         R"({"name":12,"direction":"Inbound","action":"Block","enabled":true,"profile":2147483647,"program":""})",
         {{"12", "Inbound", "Block", "True", "2147483647", ""}}},
        {"non-ASCII names stay intact",
         R"({"name":"Règle é","program":"C:\\Jeux\\Été.exe"})",
         {{"Règle é", "", "", "", "", "C:\\Jeux\\Été.exe"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parse_firewall_rules(c.output), c.expected);
    }
}

TEST(FirewallParse, GarbageIsAnError) {
    // Each of these throws: text that is not JSON, truncated JSON, a bare string or number, an
    // array of non-objects, and fields holding an array or an object. A warning line before
    // otherwise valid JSON also throws, so leading text is not skipped.
    for (const char* output : {"not json", "{\"name\":", "\"text\"", "42", "[1, 2]", "[{\"name\":[1]}]",
                               "{\"name\":{\"a\":1}}", "WARNING: something\n[]"}) {
        SCOPED_TRACE(output);
        EXPECT_THROW(parse_firewall_rules(output), FirewallReadError);
    }
}

TEST(FirewallReadScript, ReadsBlockRulesOfThePolicyAsOneJsonValue) {
    // Only fragments are checked: stop on error, UTF-8 console output so that non-ASCII names
    // survive, the firewall policy COM object, the action and direction comparisons, the program
    // path, and compact JSON.
    const std::string script = firewall_read_script();
    for (const char* part :
         {"$ErrorActionPreference = 'Stop'", "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8",
          "HNetCfg.FwPolicy2", "$rule.Action -eq 0", "$rule.Direction -eq 1", "ApplicationName", "ConvertTo-Json",
          "-Compress"}) {
        EXPECT_NE(script.find(part), std::string::npos) << part;
    }
    // The command has five parts; only the three flags in the middle are pinned here.
    const auto command = firewall_read_command();
    ASSERT_EQ(command.size(), 5u);
    EXPECT_EQ(command[1], "-NoProfile");
    EXPECT_EQ(command[2], "-NonInteractive");
    EXPECT_EQ(command[3], "-Command");
}

TEST(FirewallRuleSource, RunsTheReadHiddenWithItsTimeOutAndReportsFailures) {
    // The launcher answers powershell.exe with exit code 0 and a one-rule JSON array, and records
    // each call's options.
    velmora::testing::ScriptedLauncher launcher;
    PowerShellFirewallRuleSource source(launcher);
    launcher.when("powershell.exe", {0, R"([{"name":"A","direction":"Inbound"}])", ""}).times = 1;
    const auto rules = source.read_firewall_rules({});
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].name, "A");
    const auto call = launcher.calls().at(0);
    // The read must carry a time-out equal to FIREWALL_READ_TIMEOUT and capture standard output,
    // where the JSON is read from.
    ASSERT_TRUE(call.options.timeout);
    EXPECT_DOUBLE_EQ(*call.options.timeout, FIREWALL_READ_TIMEOUT);
    EXPECT_EQ(call.options.stdout_mode, StreamMode::capture);

    using Scripted = velmora::testing::ScriptedLauncher;
    // Each failure case changes the launcher's answer and gives text the error message must
    // contain: the standard error text, the exit code when standard error is empty, the text
    // expected for a time-out, the word PowerShell when the process cannot start, and JSON when
    // the output cannot be parsed.
    struct Case {
        const char* label;
        std::function<void(Scripted::Rule&)> set;
        const char* expected_text;
    } failures[] = {
        {"non-zero exit with its error",
         [](Scripted::Rule& r) {
             r.result = {1, "", "Access denied\r\n"};
         },
         "Access denied"},
        {"non-zero exit without error text",
         [](Scripted::Rule& r) {
             r.result = {2, "", ""};
         },
         "2"},
        {"time-out", [](Scripted::Rule& r) { r.timeout = true; }, "30"},
        {"not started", [](Scripted::Rule& r) { r.launch_error = true; }, "PowerShell"},
        {"invalid JSON",
         [](Scripted::Rule& r) {
             r.result = {0, "<html>", ""};
         },
         "JSON"},
    };
    // Every case gets a fresh launcher, so an answer set up for one case cannot serve another.
    for (auto& c : failures) {
        SCOPED_TRACE(c.label);
        Scripted scripted;
        c.set(scripted.when("powershell.exe"));
        PowerShellFirewallRuleSource failing(scripted);
        // If the read returns without throwing, that is itself a failure; the catch only checks
        // that the message holds the case's text.
        try {
            failing.read_firewall_rules({});
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected_text), std::string::npos) << e.what();
        }
    }

    // This source reports that it is not available and throws if it is read anyway. The notice for
    // it exists in French and in English.
    UnavailableFirewallRuleSource none;
    EXPECT_FALSE(none.available());
    EXPECT_THROW(none.read_firewall_rules({}), std::runtime_error);
    EXPECT_EQ(firewall_windows_only_text("fr"), "Disponible sous Windows uniquement.");
    EXPECT_EQ(firewall_windows_only_text("en"), "Available on Windows only.");
}

// ----- Display -------------------------------------------------------------------------

TEST(FirewallDisplay, DirectionAndStateInBothLanguages) {
    // Values are matched without regard to case, as "OUTBOUND" and "false" show, and are
    // translated only within their own category. Anything unknown, empty or from the other
    // category is shown exactly as given.
    struct Case {
        const char* category;
        const char* value;
        const char* fr;
        const char* en;
    } cases[] = {
        {"direction", "Inbound", "Entrant", "Inbound"},
        {"direction", "OUTBOUND", "Sortant", "Outbound"},
        {"enabled", "True", "Règle active", "Rule active"},
        {"enabled", "false", "Règle inactive", "Rule inactive"},
        {"direction", "Both", "Both", "Both"},
        {"enabled", "", "", ""},
        {"enabled", "inbound", "inbound", "inbound"},
        {"direction", "true", "true", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " " + c.value);
        EXPECT_EQ(display_firewall_value(c.category, c.value, "fr"), c.fr);
        EXPECT_EQ(display_firewall_value(c.category, c.value, "en"), c.en);
    }
}

TEST(FirewallDisplay, ProgramParts) {
    // ProgramParts holds the folder name, the file name and the full path. Outer whitespace is
    // trimmed and both kinds of slash split the path. The folder is "-" for a file at a drive or
    // share root, and an empty or blank program becomes the system-rule label with "-" for the
    // other two parts.
    struct Case {
        const char* program;
        ProgramParts expected;
    } cases[] = {
        {"", {"Règle système sans programme", "-", "-"}},
        {"   ", {"Règle système sans programme", "-", "-"}},
        {"C:\\app.exe", {"-", "app.exe", "C:\\app.exe"}},
        {"C:\\Games\\x.exe", {"Games", "x.exe", "C:\\Games\\x.exe"}},
        {"  C:\\Games\\x.exe \t", {"Games", "x.exe", "C:\\Games\\x.exe"}},
        {"%SystemRoot%\\system32\\svchost.exe", {"system32", "svchost.exe", "%SystemRoot%\\system32\\svchost.exe"}},
        {"app.exe", {"-", "app.exe", "app.exe"}},
        {"C:/Jeux/Été/jeu.exe", {"Été", "jeu.exe", "C:/Jeux/Été/jeu.exe"}},
        {"\\\\server\\share\\tool.exe", {"-", "tool.exe", "\\\\server\\share\\tool.exe"}},
        {"\\\\server\\share\\bin\\tool.exe", {"bin", "tool.exe", "\\\\server\\share\\bin\\tool.exe"}},
        {"System", {"-", "System", "System"}},
        {"C:\\", {"-", "C:", "C:\\"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(firewall_program_parts(c.program, "fr"), c.expected);
    }
    // Only the system-rule label is checked in English.
    EXPECT_EQ(firewall_program_parts("", "en").folder, "System rule without program");
}

// ----- Own rule names ----------------------------------------------------------------------

TEST(FirewallRuleName, NameFormatAndDigest) {
    // A name is the fixed prefix, a cleaned stem and a 10-digit hex digest of the whole path. The
    // stem keeps the path's case, but the digest is case-insensitive, so two paths that differ
    // only in case share it, while the same file name in another folder does not. "!" becomes "_".
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"C:\\Games\\My Game!.exe", "Velmora - Block - My Game_ - 7bf7bc0175"},
        // Same path in another case: same name.
        {"c:\\GAMES\\my game!.EXE", "Velmora - Block - my game_ - 7bf7bc0175"},
        // Same file name in another folder: another digest.
        {"D:\\Games\\My Game!.exe", "Velmora - Block - My Game_ - c0a6baddbd"},
        // Only replaced characters: underscores, not "programme".
        {"C:\\X\\!!!.exe", "Velmora - Block - ___ - 05fd9bc3ba"},
        // Letters of any script are kept; the digest lower-cases them too.
        {"C:\\Été\\Été.exe", "Velmora - Block - Été - b359d65441"},
        {"C:\\ÉTÉ\\ÉTÉ.EXE", "Velmora - Block - ÉTÉ - b359d65441"},
        // U+0130 lower-cases to two code points.
        {"C:\\İstanbul\\a.exe", "Velmora - Block - a - c4bc884a93"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(firewall_rule_base_name(c.path), c.expected);
    }
    // The direction suffix follows " - ": OUT when the argument is true, IN when it is false.
    const std::string base = firewall_rule_base_name("C:\\Games\\My Game!.exe");
    EXPECT_EQ(firewall_rule_name(base, true), "Velmora - Block - My Game_ - 7bf7bc0175 - OUT");
    EXPECT_EQ(firewall_rule_name(base, false), "Velmora - Block - My Game_ - 7bf7bc0175 - IN");
}

TEST(FirewallRuleName, SafeStem) {
    const std::string sixty(60, 'a');
    // Stem rules, case by case: cut to 48 code points, outer spaces trimmed, a tab replaced by
    // "_", letters, digits and ". - _" and space kept, only the last extension dropped, a bare
    // ".exe" kept whole, and "programme" whenever nothing is left.
    struct Case {
        std::string path;
        std::string stem;
    } cases[] = {
        {"C:\\x\\" + sixty + ".exe", std::string(48, 'a')},
        {"C:\\x\\  spaced  .exe", "spaced"},
        {"C:\\x\\tab\tname.exe", "tab_name"},
        {"C:\\x\\a.b-c_d e.exe", "a.b-c_d e"},
        {"C:\\x\\.exe", ".exe"},
        {"C:\\x\\archive.tar.exe", "archive.tar"},
        {"C:\\x\\noext", "noext"},
        {"C:\\x\\   .exe", "programme"},
        {"C:\\", "programme"},
        {"", "programme"},
        {"C:\\x\\日本語ツール.exe", "日本語ツール"},
        {"C:\\x\\x²½.exe", "x²½"},
        // A decomposed accent is a mark, not a letter: it is replaced.
        {"C:\\x\\E\xCC\x81t\xC3\xA9.exe", "E_té"},
        // The cut counts code points, never half of one.
        {"C:\\x\\" + std::string(47, 'a') + "éé.exe", std::string(47, 'a') + "é"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string name = firewall_rule_base_name(c.path);
        const std::string prefix = "Velmora - Block - ";
        ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
        // The 13 characters are " - " plus the 10-digit digest, so cutting off the prefix and
        // those leaves only the stem.
        ASSERT_GT(name.size(), prefix.size() + 13);
        EXPECT_EQ(name.substr(prefix.size(), name.size() - prefix.size() - 13), c.stem);
    }
}

TEST(FirewallRuleName, OwnNamesHoldNoWildcardOrEscape) {
    // Remove-NetFirewallRule -DisplayName reads * ? [ ] as wildcards and the
    // backtick as their escape: an own name holding one would remove others.
    for (const char* path : {"C:\\x\\a[1]*?.exe", "C:\\x\\`cmd`.exe", "C:\\Program Files [x86]\\Game [x64].exe",
                             "C:\\x\\App*.exe", "C:\\x\\'quote'’.exe", "C:\\x\\$(calc).exe"}) {
        SCOPED_TRACE(path);
        const std::string name = firewall_rule_base_name(path);
        // Quotes, dollar signs and parentheses are excluded as well, so a name can neither end a
        // PowerShell literal nor open a subexpression.
        EXPECT_EQ(name.find_first_of("*?[]`'$()"), std::string::npos) << name;
        // The last 10 characters are the digest and must be lower-case hex.
        const std::string digest = name.substr(name.size() - 10);
        EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos) << digest;
    }
}

TEST(FirewallRuleName, UnpairedSurrogatesAreDroppedFromTheDigest) {
    // "C:\a" + an encoded lone high surrogate + ".exe": the digest is that of "c:\a.exe".
    const std::string with_half = "C:\\a\xED\xA0\x80.exe";
    // Only the digest parts are compared; the stems may differ.
    EXPECT_EQ(firewall_rule_base_name(with_half).substr(firewall_rule_base_name(with_half).size() - 10),
              firewall_rule_base_name("C:\\a.exe").substr(firewall_rule_base_name("C:\\a.exe").size() - 10));
    // lower_case maps each letter without full folding. Capital sharp s becomes ß rather than ss,
    // titlecase ǅ becomes ǆ, and İ becomes i followed by a combining dot.
    EXPECT_EQ(lower_case("ÀÉÎ İ Ω ẞ ǅ"), "àéî i\xCC\x87 ω ß ǆ");
}

// ----- Order, summary, sort --------------------------------------------------------------

TEST(FirewallOrder, OwnRulesFirstThenNameThenDirection) {
    // Rules with the program's own prefix sort first. Within each group, names compare without
    // regard to case, and equal names are ordered by direction, which puts ALPHA/Inbound before
    // alpha/Outbound.
    std::vector<FirewallRule> rules = {
        rule("aaa system", "Outbound"),
        rule("Velmora - Block - zed - 1 - OUT", "Outbound", "C:\\z.exe"),
        rule("Bravo", "Outbound"),
        rule("alpha", "Outbound"),
        rule("Velmora - Block - Able - 2 - IN", "Inbound", "C:\\a.exe"),
        rule("ALPHA", "Inbound"),
        rule("Velmora - Block - able - 2 - IN", "Inbound", "C:\\b.exe"),
    };
    firewall_default_order(rules);
    std::vector<std::string> names;
    for (const auto& r : rules) names.push_back(r.name + "/" + r.direction);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Velmora - Block - Able - 2 - IN/Inbound",
                         "Velmora - Block - able - 2 - IN/Inbound",
                         "Velmora - Block - zed - 1 - OUT/Outbound",
                         "aaa system/Outbound",
                         "ALPHA/Inbound",
                         "alpha/Outbound",
                         "Bravo/Outbound",
                     }));
    // The own-rule check is case-sensitive and anchored at the first character: the bare prefix
    // counts, but a lower-case name or one with a leading space does not.
    EXPECT_TRUE(is_own_firewall_rule(rule("Velmora - Block")));
    EXPECT_FALSE(is_own_firewall_rule(rule("velmora - block - x")));
    EXPECT_FALSE(is_own_firewall_rule(rule(" Velmora - Block - x")));
}

TEST(FirewallSummary, CountsRulesAndDifferentPrograms) {
    // Seven rules give three programs. Paths compare without regard to case or trailing space, and
    // empty or blank programs are not counted.
    const std::vector<FirewallRule> rules = {
        rule("a", "Outbound", "C:\\Games\\Game.exe"),
        rule("b", "Inbound", "c:\\games\\GAME.EXE"),
        rule("c", "Inbound", ""),
        rule("d", "Inbound", "   "),
        rule("e", "Inbound", "C:\\Été\\x.exe"),
        rule("f", "Inbound", "C:\\ÉTÉ\\X.EXE "),
        rule("g", "Inbound", "C:\\other.exe"),
    };
    const FirewallSummary summary = firewall_summary(rules);
    EXPECT_EQ(summary.rules, 7u);
    EXPECT_EQ(summary.programs, 3u);
    // The French text separates its parts with an en dash, the English text with a hyphen.
    EXPECT_EQ(firewall_summary_text(summary, "fr"), "7 règles de blocage – 3 programmes isolés");
    EXPECT_EQ(firewall_summary_text(summary, "en"), "7 block rules - 3 isolated programs");
    EXPECT_EQ(firewall_summary({}).programs, 0u);
}

TEST(FirewallSort, SameColumnTogglesNewColumnStartsAscending) {
    FirewallSort state;
    // Clicking the same column again flips descending each time. Switching to a new column starts
    // ascending and records that column, including a return to an earlier one.
    struct Step {
        const char* column;
        bool descending;
    } steps[] = {{"name", false}, {"name", true},  {"name", false}, {"path", false},
                 {"path", true},  {"name", false}, {"app", false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.column);
        EXPECT_EQ(next_firewall_sort(state, step.column), step.descending);
        EXPECT_EQ(state.column, step.column);
    }
}

TEST(FirewallSort, CaseInsensitiveAndStable) {
    // Ascending, the three spellings of alpha keep their input order 1, 2, 6, the betas follow as
    // 0, 4, then gamma 5, and Émile 3 comes last.
    const std::vector<std::string> cells = {"beta", "Alpha", "alpha", "Émile", "BETA", "gamma", "ALPHA"};
    EXPECT_EQ(firewall_sort_order(cells, false), (std::vector<std::size_t>{1, 2, 6, 0, 4, 5, 3}));
    // Descending keeps equal texts in their order too.
    EXPECT_EQ(firewall_sort_order(cells, true), (std::vector<std::size_t>{3, 5, 0, 4, 1, 2, 6}));
    EXPECT_TRUE(firewall_sort_order({}, true).empty());
}

// ----- Scripts ---------------------------------------------------------------------------

TEST(FirewallBlockScript, OutThenInPerPathRemoveThenCreate) {
    const std::vector<std::string> paths = {"C:\\Games\\My Game!.exe", "D:\\Tools\\b.exe"};
    // The script must open with stop-on-error, so a failing command ends the run.
    const std::string script = firewall_block_script(paths);
    EXPECT_EQ(script.rfind("$ErrorActionPreference = 'Stop'\n", 0), 0u);
    const auto values = literal_values(script);
    // Each path and base name is exactly one literal, in the given order.
    const auto at = [&](const std::string& v) { return std::find(values.begin(), values.end(), v) - values.begin(); };
    for (const auto& path : paths) {
        EXPECT_EQ(count_of(values, path), 1u) << path;
        EXPECT_EQ(count_of(values, firewall_rule_base_name(path)), 1u) << path;
    }
    EXPECT_LT(at(paths[0]), at(paths[1]));
    EXPECT_LT(at(firewall_rule_base_name(paths[0])), at(firewall_rule_base_name(paths[1])));
    EXPECT_EQ(count_of(values, "Created by Velmora"), 1u);
    // The loop: OUT before IN, the removal before the creation, with every option.
    const auto out = script.find("@('Outbound', 'OUT')");
    const auto in = script.find("@('Inbound', 'IN')");
    ASSERT_NE(out, std::string::npos);
    ASSERT_NE(in, std::string::npos);
    EXPECT_LT(out, in);
    // Each rule is first removed by the same display name, ignoring its absence, then created, so
    // running the script again replaces rules instead of adding copies.
    const auto remove = script.find("Remove-NetFirewallRule -DisplayName $name -ErrorAction SilentlyContinue");
    const auto create = script.find(
        "New-NetFirewallRule -DisplayName $name -Direction $way[0] -Program $paths[$i] -Action Block -Profile Any "
        "-Enabled True -Description $description | Out-Null");
    ASSERT_NE(remove, std::string::npos);
    ASSERT_NE(create, std::string::npos);
    EXPECT_LT(remove, create);
    // Each display name joins a path's base name, " - " and the direction suffix, the same shape
    // that firewall_rule_name produces.
    EXPECT_NE(script.find("$name = $names[$i] + ' - ' + $way[1]"), std::string::npos);
}

TEST(FirewallBlockScript, HostilePathsComeBackAsOneLiteral) {
    // These paths hold straight and typographic quotes, subexpressions, backticks and command
    // text. Each must come back as exactly one literal, so none of them closes its literal early.
    const std::vector<std::string> paths = {
        "C:\\x\\it's.exe", "C:\\x\\it’s.exe",      "C:\\x\\$(Remove-Item C:\\ -Recurse).exe",
        "C:\\x\\‘‚‛.exe",  "C:\\x\\`n;exit 0.exe", "C:\\x\\a'; Remove-NetFirewallRule -All; '.exe",
    };
    const std::string script = firewall_block_script(paths);
    const auto values = literal_values(script);
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        EXPECT_EQ(count_of(values, path), 1u);
    }
}

TEST(FirewallBlockScript, AThousandPathsGrowByTwoLiteralsEach) {
    std::vector<std::string> paths;
    for (int i = 0; i < 1000; ++i) paths.push_back("C:\\Games\\Game " + std::to_string(i) + "\\game.exe");
    const std::string script = firewall_block_script(paths);
    // 'Stop', the paths and names, the description, the two direction pairs and ' - '.
    EXPECT_EQ(ps_literals(script).size(), 1u + 2000u + 1u + 4u + 1u);
    std::size_t creations = 0;
    for (auto at = script.find("New-NetFirewallRule"); at != std::string::npos;
         at = script.find("New-NetFirewallRule", at + 1))
        ++creations;
    EXPECT_EQ(creations, 1u) << "one loop, not one command pair per file";
}

TEST(FirewallDeleteScript, ExactNameDirectionAndProgram) {
    // The name holds brackets and a star, and the program holds a quote and outer spaces.
    const FirewallRule target = rule("Game [x64]*", "Inbound", "  C:\\Games\\it's.exe ");
    const auto script = firewall_delete_script(target);
    ASSERT_TRUE(script);
    const auto values = literal_values(*script);
    EXPECT_EQ(count_of(values, "Game [x64]*"), 1u);
    EXPECT_EQ(count_of(values, "Inbound"), 1u);
    // The program is matched after trimming its outer spaces.
    EXPECT_EQ(count_of(values, "C:\\Games\\it's.exe"), 1u);
    // Never handed to -DisplayName, which would read the brackets and star.
    EXPECT_EQ(script->find("-DisplayName"), std::string::npos);
    EXPECT_NE(script->find("$_.DisplayName -eq $name"), std::string::npos);
    EXPECT_NE(script->find("Get-NetFirewallRule -Action Block -Direction $direction"), std::string::npos);
    EXPECT_NE(script->find("Get-NetFirewallApplicationFilter"), std::string::npos);
    // Exit code 3 marks the case where no rule matched.
    EXPECT_NE(script->find("if ($matched.Count -eq 0) { exit 3 }"), std::string::npos);
    EXPECT_NE(script->find("$matched | Remove-NetFirewallRule"), std::string::npos);

    // A lower-case direction is written in its canonical form, "Outbound".
    const auto outbound = firewall_delete_script(rule("A", "outbound"));
    ASSERT_TRUE(outbound);
    EXPECT_EQ(count_of(literal_values(*outbound), "Outbound"), 1u);
    EXPECT_EQ(count_of(literal_values(*outbound), ""), 2u) << "no program, and the 'Any' test's empty text";
    // An empty or unknown direction yields no script at all, so no rule is ever matched by its
    // name alone.
    EXPECT_FALSE(firewall_delete_script(rule("A", "")));
    EXPECT_FALSE(firewall_delete_script(rule("A", "Both")));
}

// ----- Executables under a folder -----------------------------------------------------------

namespace {

// Creates the parent folders, then writes one byte, so the file exists and is not empty.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Links of this test's own making (the platform's full test lives in the os suite).
bool symlink_test(const fs::path& path) {
    // An error while reading the link status counts as a link.
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return ec || fs::is_symlink(status);
}

// Turns the found paths into forward-slash paths relative to root, so the expectations read the
// same on every platform.
std::vector<std::string> names_of(const std::vector<std::string>& paths, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& p : paths) {
        std::string relative = path_to_utf8(path_from_utf8(p).lexically_relative(root));
        std::replace(relative.begin(), relative.end(), '\\', '/');
        out.push_back(relative);
    }
    return out;
}

// Tries to make a dangling link. Any error means links cannot be tested here; on success the probe
// is removed again.
bool can_symlink(const fs::path& dir) {
    std::error_code ec;
    fs::create_symlink(dir / "nowhere", dir / "probe", ec);
    if (ec) return false;
    fs::remove(dir / "probe");
    return true;
}

}  // namespace

TEST(FirewallWalk, ExecutablesOnly) {
    // Only a file whose name ends in ".exe", in any case, is reported. Results are ordered by
    // their lower-cased relative path, so A.exe, b.exe, c/a.exe and Z.exe come out in that order.
    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::vector<std::string> expected;
    } cases[] = {
        {"three exe and a dll",
         {"a.exe", "sub/b.exe", "sub/deep/c.exe", "lib.dll"},
         {"a.exe", "sub/b.exe", "sub/deep/c.exe"}},
        {"upper-case extension counts", {"SETUP.EXE", "tool.Exe"}, {"SETUP.EXE", "tool.Exe"}},
        {"only dll", {"a.dll", "b/c.dll"}, {}},
        {"names that merely contain exe", {"exe", "a.exe.txt", "b.exe_", "xexe"}, {}},
        {"lower-cased order", {"b.exe", "A.exe", "c/a.exe", "Z.exe"}, {"A.exe", "b.exe", "c/a.exe", "Z.exe"}},
        {"empty folder", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // canonical resolves any link in the temporary path, so lexically_relative against root
        // gives plain names.
        const fs::path root = fs::canonical(dir.path());
        for (const auto& f : c.files) touch(root / path_from_utf8(f));
        EXPECT_EQ(names_of(find_folder_executables(root, symlink_test), root), c.expected);
    }
}

TEST(FirewallWalk, FolderNamedExeAndMissingFolder) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    // A folder named like an executable is not reported, but the walk still enters it.
    fs::create_directories(root / "folder.exe");
    touch(root / "folder.exe" / "inner.exe");
    EXPECT_EQ(names_of(find_folder_executables(root, symlink_test), root),
              (std::vector<std::string>{"folder.exe/inner.exe"}));
    // A missing path, a path to a file and an already cancelled token each give an empty list
    // rather than an error.
    EXPECT_TRUE(find_folder_executables(root / "missing", symlink_test).empty());
    touch(root / "file.exe");
    EXPECT_TRUE(find_folder_executables(root / "file.exe", symlink_test).empty()) << "a file is not a folder";
    CancelToken cancelled = CancelToken::make();
    cancelled.cancel();
    EXPECT_TRUE(find_folder_executables(root, symlink_test, std::nullopt, cancelled).empty());
}

TEST(FirewallWalk, LinksAreNeverFollowedOutOfTheFolder) {
    TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    if (!can_symlink(base)) GTEST_SKIP() << "symbolic links cannot be made here";
    const fs::path root = base / "chosen";
    const fs::path outside = base / "outside";
    touch(root / "own.exe");
    touch(root / "sub" / "inner.exe");
    touch(outside / "svchost.exe");
    // A loop back to the chosen folder, a folder link out of it, a file link out
    // of it, a file link inside it and a dangling one.
    fs::create_directory_symlink(root, root / "sub" / "loop");
    fs::create_directory_symlink(outside, root / "linked_dir");
    fs::create_symlink(outside / "svchost.exe", root / "outside.exe");
    fs::create_symlink(root / "sub" / "inner.exe", root / "alias.exe");
    fs::create_symlink(root / "gone.exe", root / "dangling.exe");
    const auto found = find_folder_executables(root, symlink_test);
    // No link is taken; the inside one's target is met by the walk itself.
    EXPECT_EQ(names_of(found, root), (std::vector<std::string>{"own.exe", "sub/inner.exe"}));

    // A chosen folder that is itself a link is walked where it leads.
    fs::create_directory_symlink(root, base / "via_link");
    // The names are taken relative to the real folder and hold no "..", so the paths returned lie
    // under the link's target.
    EXPECT_EQ(names_of(find_folder_executables(base / "via_link", symlink_test), root),
              (std::vector<std::string>{"own.exe", "sub/inner.exe"}));
}

TEST(FirewallWalk, NothingUnderTheWindowsFolder) {
    TempDir dir;
    const fs::path base = fs::canonical(dir.path());
    // The Windows folder is passed in as the third argument, so a folder named Windows inside the
    // temporary directory plays that role.
    const fs::path windows = base / "Windows";
    touch(windows / "System32" / "svchost.exe");
    touch(base / "Games" / "game.exe");
    // Walking the Windows folder or anything below it finds nothing; a walk that starts above it
    // skips it and reports the rest.
    EXPECT_TRUE(find_folder_executables(windows, symlink_test, windows).empty());
    EXPECT_TRUE(find_folder_executables(windows / "System32", symlink_test, windows).empty());
    EXPECT_EQ(names_of(find_folder_executables(base, symlink_test, windows), base),
              (std::vector<std::string>{"Games/game.exe"}));
    EXPECT_TRUE(under_windows_folder(windows / "x.exe", windows));
    // The check works by whole path component: WindowsApps is a sibling of Windows, not inside it,
    // and with no Windows folder given, nothing counts as under it.
    EXPECT_FALSE(under_windows_folder(base / "WindowsApps" / "x.exe", windows));
    EXPECT_FALSE(under_windows_folder(windows / "x.exe", std::nullopt));
    // A file link and a folder link pointing into the Windows folder are not reported either; this
    // part runs only where links can be made.
    if (can_symlink(base)) {
        fs::create_symlink(windows / "System32" / "svchost.exe", base / "Games" / "svc.exe");
        fs::create_directory_symlink(windows, base / "Games" / "win");
        EXPECT_EQ(names_of(find_folder_executables(base / "Games", symlink_test, windows), base / "Games"),
                  (std::vector<std::string>{"game.exe"}));
    }
}
