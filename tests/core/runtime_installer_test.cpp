// The runtime installer's plan, scripts and report, and the UAC script: built
// and read here as text, since PowerShell runs on Windows only.
#include <gtest/gtest.h>

#include "core/app/powershell.h"
#include "core/diagnostic/runtime_report.h"
#include "core/diagnostic/velmora_windows.h"
#include "testing/fake_environment.h"
#include "testing/ps_literal.h"

using namespace velmora;
using velmora::testing::FakeEnvironment;
using velmora::testing::ps_literals;

namespace {

// Collects each item's name() in plan order, so whole plans compare as ordered string lists and a
// change in package order breaks a test.
std::vector<std::string> names_of(const std::vector<PlanItem>& plan) {
    std::vector<std::string> names;
    for (const PlanItem& item : plan) names.push_back(item.name());
    return names;
}

// The script with every single-quoted literal replaced by a marker: what
// PowerShell runs as code, whatever the values were.
std::string code_outside_literals(const std::string& script) {
    // Takes ps_literals spans in the order given: each step copies the code from the previous
    // literal's end up to the next literal's begin, then the marker, and moves the cursor past
    // that literal.
    std::string code;
    std::size_t at = 0;
    for (const auto& literal : ps_literals(script)) {
        code += script.substr(at, literal.begin - at) + "<literal>";
        at = literal.end;
    }
    // The text after the last literal is appended, or the whole script when it holds no literal.
    return code + script.substr(at);
}

// Keeps each literal's decoded value, not its quoted source, so tests match the original C++
// strings whatever escaping the builder used.
std::vector<std::string> literal_values(const std::string& script) {
    std::vector<std::string> values;
    for (const auto& literal : ps_literals(script)) values.push_back(literal.value);
    return values;
}

bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// The twelve packages in plan order, each version's x86 before its x64; every 64-bit case below
// expects all of them.
const std::vector<std::string> FULL_PLAN_NAMES = {
    "2005 x86", "2005 x64", "2008 x86", "2008 x64", "2010 x86",      "2010 x64",
    "2012 x86", "2012 x64", "2013 x86", "2013 x64", "2015-2022 x86", "2015-2022 x64",
};

}  // namespace

// ----- Plan -----------------------------------------------------------------------------

TEST(RuntimeInstallerPlan, MachineArchitectureDecidesThePackages) {
    // The cases fix the lookup order: an explicit architecture argument wins, then
    // PROCESSOR_ARCHITEW6432, then PROCESSOR_ARCHITECTURE, and AMD64 when none is set. Case does
    // not matter, and x86 keeps only the six x86 packages.
    const struct {
        const char* name;
        std::optional<std::string> architecture;
        std::map<std::string, std::string> env;
        std::vector<std::string> expected;
    } cases[] = {
        {"AMD64 given", "AMD64", {}, FULL_PLAN_NAMES},
        {"ARM64 given", "ARM64", {}, FULL_PLAN_NAMES},
        {"x86 given in lower case",
         "x86",
         {},
         {"2005 x86", "2008 x86", "2010 x86", "2012 x86", "2013 x86", "2015-2022 x86"}},
        {"nothing anywhere counts as AMD64", std::nullopt, {}, FULL_PLAN_NAMES},
        // A 32-bit program on a 64-bit system sees X86 in PROCESSOR_ARCHITECTURE and AMD64 in the WOW64 variable.
        {"WOW64 variable first",
         std::nullopt,
         {{"PROCESSOR_ARCHITEW6432", "AMD64"}, {"PROCESSOR_ARCHITECTURE", "x86"}},
         FULL_PLAN_NAMES},
        {"then the processor variable",
         std::nullopt,
         {{"PROCESSOR_ARCHITECTURE", "X86"}},
         {"2005 x86", "2008 x86", "2010 x86", "2012 x86", "2013 x86", "2015-2022 x86"}},
    };
    // A fresh FakeEnvironment per case, so variables from one case never reach the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnvironment env;
        env.vars = c.env;
        // With version and arch left unset, nothing is filtered and only the machine architecture
        // shapes the plan.
        EXPECT_EQ(names_of(runtime_plan(std::nullopt, std::nullopt, c.architecture, env)), c.expected);
    }
}

TEST(RuntimeInstallerPlan, OnePackageWithItsAddressAndSwitches) {
    FakeEnvironment env;
    // Asking for both one version and one arch narrows the plan to exactly one item.
    const auto plan = runtime_plan(std::string("2013"), std::string("x64"), std::string("AMD64"), env);
    ASSERT_EQ(plan.size(), 1u);
    // The whole item is compared: version, arch, download address and installer switches.
    EXPECT_EQ(plan[0], (PlanItem{"2013", "x64", "https://aka.ms/highdpimfc2013x64enu", "/passive /norestart"}));

    // The full plan is checked against four sample packages; because switches differ between
    // version families, each family's switch string is pinned once.
    const auto all = runtime_plan(std::nullopt, std::nullopt, std::string("AMD64"), env);
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"2005 x86",
         {"https://download.microsoft.com/download/8/b/4/8b42259f-5d70-43f4-ac2e-4b208fd8d66a/vcredist_x86.EXE",
          "/q /r:n"}},
        {"2008 x64",
         {"https://download.microsoft.com/download/5/D/8/5D8C65CB-C849-4025-8E95-C3966CAFD8AE/vcredist_x64.exe",
          "/qb /norestart"}},
        {"2012 x86",
         {"https://download.microsoft.com/download/1/6/B/16B06F60-3B20-4FF2-B699-5E9B7962F9AE/VSU_4/vcredist_x86.exe",
          "/passive /norestart"}},
        {"2015-2022 x64", {"https://aka.ms/vc14/vc_redist.x64.exe", "/install /passive /norestart"}},
    };
    for (const PlanItem& item : all) {
        auto found = expected.find(item.name());
        // Items outside the sample map are skipped rather than failing the test.
        if (found == expected.end()) continue;
        SCOPED_TRACE(item.name());
        EXPECT_EQ(item.url, found->second.first);
        EXPECT_EQ(item.args, found->second.second);
    }
}

TEST(RuntimeInstallerPlan, HostsAreASetting) {
    FakeEnvironment env;
    // The first host replaces the download.microsoft.com part and the second the aka.ms part. The
    // trailing slash on the first host still yields exactly one slash in the joined address, as
    // the two expectations show.
    RuntimeHosts hosts{"http://127.0.0.1:8080/", "http://127.0.0.1:8081"};
    // An x86 filter on an AMD64 machine gives six items, 2005 first and 2015-2022 last, which is
    // why plan[0] and plan[5] are checked.
    const auto plan = runtime_plan(std::nullopt, std::string("x86"), std::string("AMD64"), env, hosts);
    ASSERT_EQ(plan.size(), 6u);
    EXPECT_EQ(plan[0].url,
              "http://127.0.0.1:8080/download/8/b/4/8b42259f-5d70-43f4-ac2e-4b208fd8d66a/vcredist_x86.EXE");
    EXPECT_EQ(plan[5].url, "http://127.0.0.1:8081/vc14/vc_redist.x86.exe");
}

TEST(RuntimeInstallerPlan, RefusedPlans) {
    FakeEnvironment env;
    const struct {
        // These optionals are passed straight to runtime_plan; "" is a present but empty version,
        // not a missing one.
        std::optional<std::string> version, arch, architecture;
        const char* message;
    } cases[] = {
        {"2019", std::nullopt, "AMD64", "Version Visual C++ inconnue"},
        {"", std::nullopt, "AMD64", "Version Visual C++ inconnue"},
        {std::nullopt, "x64", "X86", "Architecture incompatible : x64"},
        {"2010", "arm64", "ARM64", "Architecture incompatible : arm64"},
    };
    // Each case must throw RuntimePlanError with this exact message. "2019" and "" are both
    // unknown versions, x64 cannot be installed on an X86 machine, and arm64 is refused even on
    // ARM64.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            runtime_plan(c.version, c.arch, c.architecture, env);
            // Reached only when runtime_plan returns normally; any other exception type escapes
            // and fails the test on its own.
            ADD_FAILURE() << "the plan was not refused";
        } catch (const RuntimePlanError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(RuntimeInstallerPlan, PackageFileNamesKeepLettersDigitsAndDashes) {
    EXPECT_EQ(runtime_package_file_name({"2015-2022", "x64", "", ""}), "2015-2022_x64.exe");
    EXPECT_EQ(runtime_package_file_name({"2005", "x86", "", ""}), "2005_x86.exe");
    // Replacement is per character, not per byte: the dots, the backslash, é, the quote, $ and (
    // give seven underscores, x stays, ) gives one more, then the separator underscore and the
    // arch.
    EXPECT_EQ(runtime_package_file_name({"..\\é'$(x)", "x64", "", ""}), "_______x__x64.exe");
}

// ----- Scripts ------------------------------------------------------------------------------

TEST(RuntimeInstallerScript, DownloadsChecksAndRunsInTheAdminFolderAndReportsThere) {
    FakeEnvironment env;
    // The full AMD64 plan, so every package's values must appear in one script.
    const auto plan = runtime_plan(std::nullopt, std::nullopt, std::string("AMD64"), env);
    const std::string folder = "C:\\Program Files\\Velmora-VC-0123456789abcdef0123456789abcdef";
    const std::string report = folder + "\\report.json";
    const std::string script = runtime_script(plan, folder, report);
    // Decoded literal values: a value is found here only if the builder emitted it as one whole
    // literal.
    const auto literals = literal_values(script);

    // Every package, with its file name, address and switches, as literals.
    for (const PlanItem& item : plan) {
        SCOPED_TRACE(item.name());
        // All four values of each package must each be one literal, so none of them is spliced
        // into the script as code.
        EXPECT_TRUE(contains(literals, item.name()));
        EXPECT_TRUE(contains(literals, runtime_package_file_name(item)));
        EXPECT_TRUE(contains(literals, item.url));
        EXPECT_TRUE(contains(literals, item.args));
    }
    EXPECT_TRUE(contains(literals, folder));
    EXPECT_TRUE(contains(literals, report));

    // Ordered steps: folder made fresh (exit 1 when it exists), download, signature, run, report.
    const std::vector<std::string> steps = {
        "$ErrorActionPreference = 'Stop'",
        "[Net.SecurityProtocolType]::Tls12",
        "[Net.SecurityProtocolType]::Tls13",
        "if (Test-Path -LiteralPath $folder) { exit 1 }",
        "[IO.Directory]::CreateDirectory($folder)",
        "Invoke-WebRequest -Uri $package.Url -OutFile $file -UseBasicParsing -TimeoutSec 120",
        "Get-AuthenticodeSignature -LiteralPath $file",
        "SubjectName.Format($true) -split '\\r?\\n'",
        "$signature.Status -ne 'Valid' -or -not ($names -ccontains 'O=Microsoft Corporation')",
        "throw 'Signature Microsoft valide absente. Installation refusee.'",
        "Start-Process -FilePath $file -ArgumentList $package.Args -WindowStyle Hidden -Wait -PassThru",
        "$row.status = 'installed'",
        "$row.status = 'restart_required'",
        "$code -eq 1638 -or $code -eq -2147023258",
        "throw ('Installation terminee avec le code ' + $code)",
        "ConvertTo-Json -InputObject @($results) -Depth 4",
        "[IO.File]::WriteAllText($report, $json, (New-Object Text.UTF8Encoding($true)))",
        "if ($failed) { exit 1 }",
        "if ($restart) { exit 3010 }",
        "exit 0",
    };
    // Each step is searched from where the previous step was found, so the script must contain
    // them in this order. The cursor is not advanced past the match, so a step may begin at the
    // same place.
    std::size_t at = 0;
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        const std::size_t found = script.find(step, at);
        // ASSERT, not EXPECT: once one step is missing, the later order checks mean nothing.
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    // The user's environment reaches elevated processes: nothing is taken from it.
    EXPECT_EQ(script.find("$env:"), std::string::npos);
    // The system's certificate checks are never replaced.
    EXPECT_EQ(script.find("ServerCertificateValidationCallback = {"), std::string::npos);
    EXPECT_NE(script.find("ServerCertificateValidationCallback = $null"), std::string::npos);
    // No subject matched by pattern: the signer's organisation line must be exact.
    EXPECT_EQ(script.find("-match"), std::string::npos);
}

TEST(RuntimeInstallerScript, UacScriptWritesReadsBackAndReportsFailures) {
    // Both settings are checked, and the expected value is built from v, so a script that ignores
    // its argument fails.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        const std::string v = enabled ? "1" : "0";
        const std::string script = uac_script(enabled);
        EXPECT_NE(script.find("$ErrorActionPreference = 'Stop'"), std::string::npos);
        EXPECT_NE(script.find("'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System'"),
                  std::string::npos);
        EXPECT_NE(script.find("Set-ItemProperty -LiteralPath $key -Name 'EnableLUA' -Value " + v + " -Type DWord"),
                  std::string::npos);
        EXPECT_NE(script.find("Get-ItemPropertyValue -LiteralPath $key -Name 'EnableLUA'"), std::string::npos);
        // The value is read back after the write, and a mismatch exits with 2, separate from the
        // exit 1 used for errors.
        EXPECT_NE(script.find("if ($read -ne " + v + ") { exit 2 }"), std::string::npos);
        // The newline and four spaces are part of the match, so exit 1 must directly follow
        // writing the exception message to stderr.
        EXPECT_NE(script.find("[Console]::Error.WriteLine($_.Exception.Message)\n    exit 1"), std::string::npos);
        EXPECT_EQ(script.find("$env:"), std::string::npos);
    }
}

// Every value a script builder inserts comes back as exactly one literal, and
// the code around the literals is the same as with harmless values.
TEST(RuntimeInstallerQuoting, HostileValuesStayOneLiteralInEveryGeneratedScript) {
    // ASCII single quotes, the typographic single quotes that PowerShell also accepts as quote
    // characters, a $() subexpression, backticks, double quotes and a path ending in a backslash:
    // each tries to close a literal or expand inside one.
    const std::vector<std::string> hostile = {
        "'; Remove-Item C:\\ -Recurse -Force; '",
        "\u2019; Stop-Computer; \u2018",
        "$(Invoke-Expression 'calc')",
        "`'; calc; `'",
        "a\u201A\u201Bb",
        "\"; calc; \"",
        "C:\\Jeux\\L\u2019\u00CEle\\",
    };
    // The harmless reference inputs have the same shape as the hostile ones (one item, a folder
    // and its report path), so the code layout around the literals must come out identical.
    const PlanItem benign{"2010", "x64", "https://example.invalid/a.exe", "/q"};
    const std::string benign_dir = "C:\\Program Files\\Velmora-VC-00";
    const std::string benign_report = benign_dir + "\\report.json";
    for (const std::string& value : hostile) {
        SCOPED_TRACE(value);
        // The hostile value fills every field, so name() holds it twice and the file name is built
        // from it too.
        const PlanItem item{value, value, value, value};
        {
            // The value is used as the folder as well, and the report path adds a suffix after its
            // trailing characters.
            const std::string script = runtime_script({item}, value, value + "\\report.json");
            const auto values = literal_values(script);
            EXPECT_TRUE(contains(values, item.name()));
            EXPECT_TRUE(contains(values, value));
            EXPECT_TRUE(contains(values, value + "\\report.json"));
            // With every literal masked, equal texts prove that the hostile value changed no code
            // character.
            EXPECT_EQ(code_outside_literals(script),
                      code_outside_literals(runtime_script({benign}, benign_dir, benign_report)));
        }
        {
            const std::string command = unpack_command(value);
            // The payload must stay a single literal whose decoded value is the input unchanged.
            ASSERT_EQ(ps_literals(command).size(), 1u);
            EXPECT_EQ(ps_literals(command)[0].value, value);
            // A short harmless payload supplies the reference code layout.
            EXPECT_EQ(code_outside_literals(command), code_outside_literals(unpack_command("H4sIAAAA")));
        }
        {
            const std::string command = payload_file_command(value, value);
            const auto values = literal_values(command);
            // The first and last literals carry the two arguments in the order they were passed.
            EXPECT_EQ(values.front(), value);
            EXPECT_EQ(values.back(), value);
            EXPECT_EQ(code_outside_literals(command),
                      code_outside_literals(payload_file_command("C:\\t\\p.ps1", "AB")));
        }
    }
    for (bool enabled : {true, false}) {
        // The UAC script takes no string, yet it must quote through literals: its code outside
        // them has no stray single quote, so every quote it uses opens a literal that ps_literals
        // recognises.
        EXPECT_FALSE(ps_literals(uac_script(enabled)).empty());
        EXPECT_EQ(code_outside_literals(uac_script(enabled)).find('\''), std::string::npos);
    }
}

// ----- Report ------------------------------------------------------------------------------------

TEST(RuntimeInstallerReport, ReadsArraysSingleObjectsAndByteOrderMarks) {
    // Each case maps report text to the expected rows: a leading BOM is skipped, a single object
    // counts as a one-row array, and a negative code fits.
    const struct {
        const char* name;
        std::string text;
        std::vector<ReportRow> rows;
    } cases[] = {
        {"array with BOM",
         "\xEF\xBB\xBF[{\"name\":\"2005 x86\",\"status\":\"installed\",\"code\":0,\"message\":\"\"},"
         "{\"name\":\"2005 x64\",\"status\":\"error\",\"code\":null,\"message\":\"Téléchargement impossible\"}]",
         {{"2005 x86", "installed", 0, ""}, {"2005 x64", "error", std::nullopt, "Téléchargement impossible"}}},
        {"single object",
         "{\"name\":\"2013 x64\",\"status\":\"restart_required\",\"code\":3010,\"message\":\"\"}",
         {{"2013 x64", "restart_required", 3010, ""}}},
        {"negative code",
         "[{\"name\":\"2010 x86\",\"status\":\"already_present\",\"code\":-2147023258}]",
         {{"2010 x86", "already_present", -2147023258LL, ""}}},
        {"fields of the wrong type",
         "[{\"name\":5,\"status\":null,\"code\":\"0\",\"message\":[]}, 7]",
         {{std::nullopt, std::nullopt, std::nullopt, ""}, {}}},
        {"invalid JSON", "[{\"name\":", {}},
        {"empty", "", {}},
        {"BOM only", "\xEF\xBB\xBF", {}},
        {"a number", "42", {}},
    };
    // Invalid JSON, empty text, a BOM alone and a bare number all give no rows rather than an
    // error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_runtime_report(c.text), c.rows);
    }
}

TEST(RuntimeInstallerReport, DetailLinesAndLabels) {
    // A line is "name : label"; " — message" is added only when the message is not empty, and the
    // label language follows the second argument.
    EXPECT_EQ(runtime_detail_line({"2005 x86", "installed", 0, ""}, "fr"), "2005 x86 : Installé");
    EXPECT_EQ(runtime_detail_line({"2005 x86", "restart_required", 3010, ""}, "en"),
              "2005 x86 : Installed — restart required");
    EXPECT_EQ(runtime_detail_line({"2008 x64", "already_present", 1638, ""}, "fr"),
              "2008 x64 : Autre version déjà présente");
    EXPECT_EQ(runtime_detail_line(
                  {"2015-2022 x64", "error", std::nullopt, "Signature Microsoft valide absente. Installation refusee."},
                  "fr"),
              "2015-2022 x64 : Échec — Signature Microsoft valide absente. Installation refusee.");
    // A missing name and an unknown status such as "pending" both print as "?", and an empty
    // message adds nothing.
    EXPECT_EQ(runtime_detail_line({std::nullopt, "pending", std::nullopt, ""}, "fr"), "? : ?");
    EXPECT_EQ(runtime_detail_line({"2010 x86", std::nullopt, std::nullopt, "boom"}, "en"), "2010 x86 : ? — boom");
}

TEST(RuntimeInstallerReport, SuccessNeedsTheCodeEveryRowAndGoodStatuses) {
    // The three statuses accepted as success, each with the code its installer gives for that
    // outcome.
    const std::vector<ReportRow> good = {
        {"a", "installed", 0, ""}, {"b", "restart_required", 3010, ""}, {"c", "already_present", 1638, ""}};
    const struct {
        const char* name;
        int code;
        std::vector<ReportRow> rows;
        std::size_t plan_size;
        bool success;
    } cases[] = {
        {"all good, 0", 0, good, 3, true},
        {"all good, 3010", 3010, good, 3, true},
        {"declined", 1223, {}, 3, false},
        {"script failed", 1, good, 3, false},
        {"fewer rows than the plan", 0, {good[0], good[1]}, 3, false},
        {"more rows than the plan", 0, good, 2, false},
        {"an error row", 0, {good[0], good[1], {"c", "error", std::nullopt, "x"}}, 3, false},
        {"an unknown status", 0, {good[0], good[1], {"c", "done", 0, ""}}, 3, false},
        {"a row without status", 0, {good[0], good[1], {"c", std::nullopt, 0, ""}}, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Success requires an overall code of 0 or 3010, exactly plan_size rows, and every row's
        // status among the three good ones; a missing status or any other status fails it.
        EXPECT_EQ(runtime_installation_succeeded(c.code, c.rows, c.plan_size), c.success);
    }
}

TEST(RuntimeInstallerReport, OutcomeBoxes) {
    // Declined before anything ran: no report, the code says why.
    BoxText declined = runtime_installation_box({1223, "", false}, {}, 12, "C:\\logs\\v.json", "fr");
    EXPECT_FALSE(declined.success);
    EXPECT_EQ(declined.title, "Visual C++");
    EXPECT_EQ(declined.text, "Installation incomplète ou annulée\n\nCode : 1223");
    // No report but an error text: the text.
    EXPECT_EQ(runtime_installation_box({-1, "cannot start", false}, {}, 1, "x", "en").text,
              "Installation incomplete or cancelled\n\ncannot start");
    // Rows: the details and where the report is kept.
    const std::vector<ReportRow> rows = {{"2013 x86", "installed", 0, ""},
                                         {"2013 x64", "restart_required", 3010, ""},
                                         {"2015-2022 x86", "installed", 0, ""}};
    // 3010 with three good rows for a plan of three counts as success: one detail line per row,
    // then the report path after "Journal : ".
    BoxText done = runtime_installation_box({3010, "", false}, rows, 3, "C:\\logs\\visual-cpp-1.json", "fr");
    EXPECT_TRUE(done.success);
    EXPECT_EQ(done.text,
              "Installation terminée\n\n2013 x86 : Installé\n2013 x64 : Installé — redémarrage requis\n"
              "2015-2022 x86 : Installé\n\nJournal : C:\\logs\\visual-cpp-1.json");
    // One row for a plan of three is not a success, yet the details and the report path are still
    // shown.
    BoxText short_report = runtime_installation_box({0, "", false}, {rows[0]}, 3, "L", "en");
    EXPECT_FALSE(short_report.success);
    EXPECT_EQ(short_report.text, "Installation incomplete or cancelled\n\n2013 x86 : Installed\n\nJournal : L");
}

TEST(RuntimeInstallerReport, QuestionAndUacTexts) {
    FakeEnvironment env;
    // Version 2013 with no arch on AMD64 gives the x86 item before the x64 item; the question
    // joins their names with ", ".
    const auto plan = runtime_plan(std::string("2013"), std::nullopt, std::string("AMD64"), env);
    EXPECT_EQ(runtime_install_question(plan, "fr"),
              "Télécharger et installer depuis Microsoft :\n2013 x86, 2013 x64\n\nConnexion Internet et confirmation "
              "administrateur nécessaires. Les versions anciennes sont prévues pour les applications anciennes. Aucun "
              "redémarrage automatique.");
    EXPECT_EQ(uac_question(false, "fr"),
              "Velmora va désactiver l’UAC. Une confirmation administrateur sera demandée.\n\nLe réglage sera vérifié "
              "après exécution. Un redémarrage de Windows est nécessaire.");
    EXPECT_EQ(uac_question(true, "en").substr(0, 25), "Velmora will enable UAC. ");
    // An unknown read-back value prints as "None", and an empty error text leaves the last line
    // blank after the trailing newline.
    EXPECT_EQ(uac_failure_text(0, std::nullopt, "", "fr"),
              "Modification UAC non confirmée ou annulée. Aucun succès déclaré.\nCode : 0\nEnableLUA : None\n");
    EXPECT_EQ(uac_failure_text(1223, 1u, "declined", "en"),
              "UAC change not confirmed or cancelled. No success reported.\nCode : 1223\nEnableLUA : 1\ndeclined");
    EXPECT_EQ(maintenance_busy_text("fr"), "Une opération est déjà en cours.");
    EXPECT_EQ(windows_only_text("en"), "Available on Windows only.");
}
