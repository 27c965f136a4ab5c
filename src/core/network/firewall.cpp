/*
 * Reads the machine's blocking firewall rules by running a PowerShell script that prints them as
 * JSON, then turns that output into FirewallRule values. It prepares these for display: translated
 * labels, program path parts, default and column ordering, and a summary count. It also writes
 * PowerShell scripts that add an outbound and an inbound block rule per program, named from its
 * path, and that delete one given rule by name, direction and program. These two scripts are only
 * built here, not run. The programs to block are found by walking a chosen folder for .exe files,
 * refusing links and anything under the Windows folder.
 */
#include "core/network/firewall.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <numeric>
#include <set>
#include <system_error>

#include "core/app/case_folding.h"
#include "core/app/crypto.h"
#include "core/app/file_tree.h"
#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "core/app/powershell.h"
#include "core/app/text_util.h"
#include "core/app/texts.h"
#include "core/app/unicode_lower.h"

namespace velmora::network {

namespace fs = std::filesystem;

namespace {

// Only rules whose Action is 0 are emitted, labelled 'Block'; Direction 1 is reported as 'Inbound'
// and any other value as 'Outbound', and Enabled and Profiles are cast to strings.
constexpr const char* READ_SCRIPT = R"ps($ErrorActionPreference = 'Stop'
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$policy = New-Object -ComObject HNetCfg.FwPolicy2
$rows = @(foreach ($rule in $policy.Rules) {
    if ($rule.Action -eq 0) {
        [pscustomobject]@{
            name = $rule.Name
            direction = $(if ($rule.Direction -eq 1) { 'Inbound' } else { 'Outbound' })
            action = 'Block'
            enabled = [string]$rule.Enabled
            profile = [string]$rule.Profiles
            program = $rule.ApplicationName
        }
    }
})
ConvertTo-Json -InputObject $rows -Compress -Depth 3
)ps";

std::string without_bom(std::string_view text) {
    // Drops a three-byte marker at the start, if present, so the JSON parse sees the data first.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return std::string(text);
}

// Scalars become text: booleans as "True" or "False", which display_firewall_value matches after
// lowering, and numbers through dump, so 3 gives "3"; an array or object aborts the whole read.
std::string value_text(const nlohmann::json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "True" : "False";
    if (value.is_number()) return value.dump();
    throw FirewallReadError("réponse illisible du pare-feu (valeur composée).");
}

// Missing keys give empty strings rather than errors; fields are filled in the order name,
// direction, action, enabled, profile, program.
FirewallRule rule_of(const nlohmann::json& object) {
    if (!object.is_object()) throw FirewallReadError("réponse illisible du pare-feu (élément qui n’est pas un objet).");
    const auto field = [&](const char* key) {
        const auto found = object.find(key);
        return found == object.end() ? std::string() : value_text(*found);
    };
    return {field("name"), field("direction"), field("action"), field("enabled"), field("profile"), field("program")};
}

bool separator(char c) {
    return c == '\\' || c == '/';
}

// The components of a Windows or POSIX path text, empty ones left out.
std::vector<std::string_view> components(std::string_view path) {
    // The views point into path, so path must outlive the result.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // The loop runs one past the end so the last component is flushed: "C:\Tools\\a.exe" gives
    // "C:", "Tools", "a.exe".
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || separator(path[i])) {
            if (i > start) out.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

// Matches a bare drive component such as "C:", which firewall_program_parts keeps out of the
// folder column.
bool drive(std::string_view component) {
    return component.size() == 2 && component[1] == ':' &&
           ((component[0] >= 'A' && component[0] <= 'Z') || (component[0] >= 'a' && component[0] <= 'z'));
}

// The file name of a path text (after the last separator).
std::string_view file_name(std::string_view path) {
    const auto cut = path.find_last_of("\\/");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The name without its last extension; a leading dot starts no extension and a
// trailing one ends none.
std::string_view stem_of(std::string_view name) {
    // For example "a.tar.gz" gives "a.tar", while ".hidden" and "name." stay whole.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return name;
    return name.substr(0, dot);
}

// Each code point other than a letter, number, space, "-", "_" or "." becomes "_": "my*app" gives
// "my_app". An all-space stem becomes "programme", and a long one is cut to SAFE_STEM_MAX code
// points.
std::string safe_stem(std::string_view stem) {
    std::u32string kept;
    for (char32_t cp : utf8_decode(stem)) {
        const bool allowed = is_letter_or_number(cp) || cp == U' ' || cp == U'-' || cp == U'_' || cp == U'.';
        kept += allowed ? cp : U'_';
    }
    // Only spaces can be left at the ends: every other blank was replaced.
    const auto first = kept.find_first_not_of(U' ');
    if (first == std::u32string::npos) return "programme";
    kept = kept.substr(first, kept.find_last_not_of(U' ') - first + 1);
    if (kept.size() > SAFE_STEM_MAX) kept.resize(SAFE_STEM_MAX);
    return utf8_encode(kept);
}

// A PowerShell array literal of quoted texts, one per line.
std::string quoted_array(const std::vector<std::string>& values) {
    std::string out = "@(\n";
    // Each value passes through ps_quote, so quotes inside a path cannot end the literal.
    for (const auto& value : values) out += "    " + ps_quote(value) + "\n";
    return out + ")";
}

}  // namespace

// ----- Reading ---------------------------------------------------------------------

std::string firewall_read_script() {
    return READ_SCRIPT;
}

std::vector<std::string> firewall_read_command(const std::string& powershell) {
    // The whole script travels as the single argument after -Command.
    return {powershell, "-NoProfile", "-NonInteractive", "-Command", READ_SCRIPT};
}

std::vector<FirewallRule> parse_firewall_rules(std::string_view output) {
    // Empty or blank output means no rules, not an error.
    const std::string text = trimmed(without_bom(output));
    if (text.empty()) return {};
    // The parse does not throw; a failed parse becomes FirewallReadError just below.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) throw FirewallReadError("réponse illisible du pare-feu (pas du JSON).");
    std::vector<FirewallRule> rules;
    // A single object is taken as one rule and null as none; any other JSON scalar is refused.
    if (parsed.is_object()) {
        rules.push_back(rule_of(parsed));
    } else if (parsed.is_array()) {
        rules.reserve(parsed.size());
        for (const auto& item : parsed) rules.push_back(rule_of(item));
    } else if (!parsed.is_null()) {
        throw FirewallReadError("réponse illisible du pare-feu.");
    }
    return rules;
}

PowerShellFirewallRuleSource::PowerShellFirewallRuleSource(Launcher& launcher_in, std::string powershell_in)
    : launcher(launcher_in), powershell(std::move(powershell_in)) {}

// Both streams are captured: stdout for the JSON, and stderr for the message when the exit code is
// non-zero. A timeout or a launch failure becomes runtime_error, while FirewallReadError from
// parsing passes through.
std::vector<FirewallRule> PowerShellFirewallRuleSource::read_firewall_rules(const CancelToken& cancel) {
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::capture;
    options.timeout = FIREWALL_READ_TIMEOUT;
    options.cancel = cancel;
    RunResult result;
    try {
        result = launcher.run_hidden(firewall_read_command(powershell), options);
    } catch (const LaunchTimeout&) {
        throw std::runtime_error("délai de 30 s dépassé.");
    } catch (const LaunchError& e) {
        throw std::runtime_error(std::string("PowerShell n’a pas pu démarrer : ") + e.what());
    }
    if (result.exit_code != 0) {
        const std::string error = trimmed(result.err);
        // The stderr text is preferred; the exit code is shown only when stderr is blank.
        throw std::runtime_error(error.empty() ? "PowerShell a échoué (code " + std::to_string(result.exit_code) + ")."
                                               : error);
    }
    return parse_firewall_rules(result.out);
}

std::vector<FirewallRule> UnavailableFirewallRuleSource::read_firewall_rules(const CancelToken&) {
    // Always throws the French text, whatever the interface language.
    throw std::runtime_error(firewall_windows_only_text("fr"));
}

std::string firewall_windows_only_text(std::string_view lang) {
    return fr_en(lang, "Disponible sous Windows uniquement.", "Available on Windows only.");
}

// ----- Display, order, sort ----------------------------------------------------------

std::string display_firewall_value(std::string_view category, std::string_view value, std::string_view lang) {
    // Matching uses ASCII lowering, and unknown categories or values come back as given; e.g.
    // enabled "True" gives "Règle active" in French.
    const std::string key = lower_ascii(std::string(value));
    if (category == "direction") {
        if (key == "inbound") return fr_en(lang, "Entrant", "Inbound");
        if (key == "outbound") return fr_en(lang, "Sortant", "Outbound");
    } else if (category == "enabled") {
        if (key == "true") return fr_en(lang, "Règle active", "Rule active");
        if (key == "false") return fr_en(lang, "Règle inactive", "Rule inactive");
    }
    return std::string(value);
}

// Returns folder, app and full path: "C:\Tools\a.exe" gives ("Tools", "a.exe", path). "C:\a.exe"
// and "\\srv\share\a.exe" get folder "-", and a path made only of separators gives ("-", path,
// path).
ProgramParts firewall_program_parts(std::string_view program, std::string_view lang) {
    const std::string path = trimmed(program);
    if (path.empty()) return {t(lang, "firewall_no_program"), "-", "-"};
    const auto parts = components(path);
    if (parts.empty()) return {"-", path, path};
    const std::string app(parts.back());
    std::string folder = "-";
    if (parts.size() >= 2) {
        const std::string_view holder = parts[parts.size() - 2];
        // A drive ("C:") or the server and share of a UNC path are roots, not folders.
        const bool unc_root = path.size() > 1 && separator(path[0]) && separator(path[1]) && parts.size() <= 3;
        if (!(parts.size() == 2 && drive(holder)) && !unc_root) folder = std::string(holder);
    }
    return {folder, app, path};
}

bool is_own_firewall_rule(const FirewallRule& rule) {
    // rfind starting at 0 works as a prefix test.
    return rule.name.rfind(OWN_RULE_PREFIX, 0) == 0;
}

// Own rules come first, then the rest by case-folded name, then by direction text, so "Inbound"
// sorts before "Outbound". Light keys holding pointers are sorted, and the copies are taken before
// rules is replaced, so the pointers stay valid throughout.
void firewall_default_order(std::vector<FirewallRule>& rules) {
    struct Keyed {
        bool other;
        std::string name;
        const FirewallRule* rule;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rules.size());
    for (const auto& rule : rules) keyed.push_back({!is_own_firewall_rule(rule), lower_case(rule.name), &rule});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.other != b.other) return !a.other;
        if (a.name != b.name) return a.name < b.name;
        return a.rule->direction < b.rule->direction;
    });
    std::vector<FirewallRule> ordered;
    ordered.reserve(rules.size());
    for (const auto& k : keyed) ordered.push_back(*k.rule);
    rules = std::move(ordered);
}

// Programs are counted once each after trimming and case folding; rules without a program count as
// rules only.
FirewallSummary firewall_summary(const std::vector<FirewallRule>& rules) {
    std::set<std::string> programs;
    for (const auto& rule : rules) {
        const std::string program = trimmed(rule.program);
        if (!program.empty()) programs.insert(lower_case(program));
    }
    return {rules.size(), programs.size()};
}

std::string firewall_summary_text(const FirewallSummary& summary, std::string_view lang) {
    return format_text(t(lang, "firewall_summary"),
                       {{"rules", std::to_string(summary.rules)}, {"programs", std::to_string(summary.programs)}});
}

// The same column toggles the direction, and a new column starts ascending: two clicks on "name"
// give ascending, then descending.
bool next_firewall_sort(FirewallSort& state, const std::string& column) {
    const bool descending = state.column == column && !state.descending;
    state = {column, descending};
    return descending;
}

// Returns row indices, not cells. Descending swaps the comparison instead of reversing the result,
// so rows with equal cells keep their original order both ways.
std::vector<std::size_t> firewall_sort_order(const std::vector<std::string>& cells, bool descending) {
    std::vector<std::string> keys;
    keys.reserve(cells.size());
    for (const auto& cell : cells) keys.push_back(lower_case(cell));
    std::vector<std::size_t> order(cells.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return descending ? keys[b] < keys[a] : keys[a] < keys[b]; });
    return order;
}

// ----- Own rules and their scripts ---------------------------------------------------

std::string firewall_rule_base_name(std::string_view path) {
    std::string_view stem = stem_of(file_name(path));
    const std::string safe = safe_stem(stem.empty() ? std::string_view("programme") : stem);
    // The first 10 hex characters of a digest of the lower-cased full path. Two programs with the
    // same file name get different names, while case variants of one path share one.
    const std::string digest = sha1_hex(lower_case(path)).substr(0, 10);
    return std::string(OWN_RULE_PREFIX) + " - " + safe + " - " + digest;
}

std::string firewall_rule_name(std::string_view base_name, bool outbound) {
    // These suffixes match the " - OUT" and " - IN" that the block script appends.
    return std::string(base_name) + (outbound ? " - OUT" : " - IN");
}

// Names are derived here from the same paths, so $names[$i] pairs with $paths[$i]. Each program
// gets an Outbound and an Inbound rule, and an existing rule of the same name is removed first, so
// a rerun replaces rather than duplicates.
std::string firewall_block_script(const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const auto& path : paths) names.push_back(firewall_rule_base_name(path));
    // Remove-NetFirewallRule -DisplayName reads wildcards; own names hold none
    // (the safe stem replaced them), so the removal takes only our own rule.
    std::string script = "$ErrorActionPreference = 'Stop'\n";
    script += "$paths = " + quoted_array(paths) + "\n";
    script += "$names = " + quoted_array(names) + "\n";
    script += "$description = " + ps_quote(OWN_RULE_DESCRIPTION) + "\n";
    script +=
        "for ($i = 0; $i -lt $paths.Count; $i++) {\n"
        "    foreach ($way in @(@('Outbound', 'OUT'), @('Inbound', 'IN'))) {\n"
        "        $name = $names[$i] + ' - ' + $way[1]\n"
        "        Remove-NetFirewallRule -DisplayName $name -ErrorAction SilentlyContinue\n"
        "        New-NetFirewallRule -DisplayName $name -Direction $way[0] -Program $paths[$i] -Action Block "
        "-Profile Any -Enabled True -Description $description | Out-Null\n"
        "    }\n"
        "}\n";
    return script;
}

std::optional<std::string> firewall_delete_script(const FirewallRule& rule) {
    const std::string direction = lower_ascii(rule.direction);
    // Any other direction gives no script, since the value is passed on to -Direction.
    if (direction != "inbound" && direction != "outbound") return std::nullopt;
    const std::string program = trimmed(rule.program);
    std::string script = "$ErrorActionPreference = 'Stop'\n";
    script += "$name = " + ps_quote(rule.name) + "\n";
    script += "$direction = " + ps_quote(direction == "inbound" ? "Inbound" : "Outbound") + "\n";
    script += "$program = " + ps_quote(program) + "\n";
    // The display name is compared with -eq, never passed to -DisplayName, which
    // reads wildcards and would take every rule of a matching name. A rule without
    // a program has the application filter "Any".
    script +=
        "$matched = @(Get-NetFirewallRule -Action Block -Direction $direction -ErrorAction SilentlyContinue |\n"
        "    Where-Object { $_.DisplayName -eq $name } |\n"
        "    Where-Object {\n"
        "        $filter = ($_ | Get-NetFirewallApplicationFilter).Program\n"
        "        if ($program -eq '') { $filter -eq 'Any' -or [string]::IsNullOrEmpty($filter) } "
        "else { $filter -eq $program }\n"
        "    })\n"
        "if ($matched.Count -eq 0) { exit " +
        std::to_string(FIREWALL_NONE_MATCHED_EXIT) +
        " }\n"
        "$matched | Remove-NetFirewallRule\n";
    return script;
}

// ----- Executables under a folder ----------------------------------------------------

bool under_windows_folder(const fs::path& path, const std::optional<fs::path>& windows_dir) {
    // An absent or empty Windows folder excludes nothing.
    return windows_dir && !windows_dir->empty() && path_within(path, *windows_dir);
}

std::vector<std::string> find_folder_executables(const fs::path& folder, const LinkTestFn& linked,
                                                 const std::optional<fs::path>& windows_dir,
                                                 const CancelToken& cancel) {
    const auto is_linked = [&](const fs::path& path) { return !linked || linked(path); };
    std::error_code ec;
    // lexically_normal folds "." and ".." in the text before the link test.
    fs::path root = fs::absolute(folder, ec).lexically_normal();
    if (ec) return {};
    // "C:\Games\" names the folder itself; a trailing separator would make
    // the link test look through a link.
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();
    if (is_linked(root)) {
        // A chosen link is walked where it leads when the platform resolves it
        // to a folder that is no link itself; otherwise nothing is walked.
        fs::path real = fs::canonical(root, ec);
        // Refused when the link cannot be resolved, resolves to itself, or leads to another link.
        if (ec || real == root || is_linked(real)) return {};
        root = std::move(real);
    } else {
        root = fs::canonical(root, ec);
        if (ec) return {};
    }
    // The Windows-folder check runs on the resolved path, so a link into that folder is refused
    // too.
    if (!fs::is_directory(root, ec) || under_windows_folder(root, windows_dir)) return {};

    std::vector<std::pair<std::string, std::string>> found;  // (lower-cased, path)
    std::set<std::string> seen;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return {};
    // increment(ec) reports errors instead of throwing; the error is cleared and the walk goes on.
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) {
            ec.clear();
            continue;
        }
        // Cancellation returns nothing rather than a partial list.
        if (cancel.cancelled()) return {};
        const fs::path entry = it->path();
        // Links are neither entered nor taken: a junction loop never ends, a
        // link to the system folder would bring its programs in, and a file
        // link inside the folder leads to a file the walk meets anyway.
        if (is_linked(entry)) {
            // Keeps a linked folder from being entered; the link itself is not listed either.
            it.disable_recursion_pending();
            continue;
        }
        std::error_code kind_ec;
        // symlink_status does not follow the entry, so only true regular files pass.
        const fs::file_status status = fs::symlink_status(entry, kind_ec);
        if (kind_ec || !fs::is_regular_file(status)) continue;
        const std::string name = path_to_utf8(entry.filename());
        // The extension test is ASCII case-insensitive, so "SETUP.EXE" passes.
        if (name.size() < 4 || lower_ascii(name.substr(name.size() - 4)) != ".exe") continue;
        fs::path path = entry;
        if (under_windows_folder(path, windows_dir)) continue;
        // make_preferred gives every path the platform's separator before the case-folded key is
        // built, so the dedup key does not depend on the separator.
        std::string text = path_to_utf8(path.make_preferred());
        std::string key = lower_case(text);
        // The first spelling met of each case-folded path is kept.
        if (seen.insert(key).second) found.emplace_back(std::move(key), std::move(text));
    }
    // Pairs sort by their lower-cased key first, so the list comes out in case-insensitive order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    paths.reserve(found.size());
    for (auto& item : found) paths.push_back(std::move(item.second));
    return paths;
}

}  // namespace velmora::network
