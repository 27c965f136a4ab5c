#pragma once

// The firewall page's logic: the block rules read from the Windows Firewall
// (script, parser, display, order, header sort, summary), the names of the
// program's own rules, the elevated block and delete scripts, and the search
// for executables under a folder.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/cancel.h"

namespace velmora {
class Launcher;
}

namespace velmora::network {

// Every rule the program creates has a name that begins with this.
inline constexpr const char* OWN_RULE_PREFIX = "Velmora - Block";
// The description of every own rule, in both languages.
inline constexpr const char* OWN_RULE_DESCRIPTION = "Created by Velmora";
// Seconds the hidden read of the rules may take.
inline constexpr double FIREWALL_READ_TIMEOUT = 30.0;
// Exit code of the delete script when no rule matched the selected one.
inline constexpr int FIREWALL_NONE_MATCHED_EXIT = 3;
// Longest safe stem of an own rule name (code points).
inline constexpr std::size_t SAFE_STEM_MAX = 48;

// One block rule as read. Every value is text; what the firewall did not give
// is empty. `action` and `profile` are read but not shown.
struct FirewallRule {
    std::string name;
    std::string direction;  // "Inbound" or "Outbound"
    std::string action;     // "Block"
    std::string enabled;    // "True" or "False"
    std::string profile;    // the profile mask in decimal
    std::string program;    // the application path; empty when the rule has none

    friend bool operator==(const FirewallRule&, const FirewallRule&) = default;
};

// A read whose output cannot be used (its text is shown to the user).
struct FirewallReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ----- Reading ---------------------------------------------------------------------

// The PowerShell script that writes every block rule of the firewall policy
// (COM HNetCfg.FwPolicy2, Action 0) as one compressed JSON value.
std::string firewall_read_script();
// The hidden command line of that read.
std::vector<std::string> firewall_read_command(const std::string& powershell = "powershell.exe");

// The rules of the read script's output: empty output is none, one object is one
// rule, an array is one rule per object; every value becomes text (null: empty,
// a number its decimal text, true/false "True"/"False"). Throws FirewallReadError
// for anything else.
std::vector<FirewallRule> parse_firewall_rules(std::string_view output);

// Where the rules come from. Blocking; throws std::runtime_error with the text
// for the user when the rules cannot be read.
class FirewallRuleSource {
public:
    virtual ~FirewallRuleSource() = default;
    virtual std::vector<FirewallRule> read_firewall_rules(const CancelToken& cancel) = 0;
    // False where there is no Windows Firewall: nothing is read or changed.
    virtual bool available() const = 0;
};

// The Windows source: the read script through the hidden launcher, 30 s at most.
class PowerShellFirewallRuleSource : public FirewallRuleSource {
public:
    explicit PowerShellFirewallRuleSource(Launcher& launcher, std::string powershell = "powershell.exe");
    std::vector<FirewallRule> read_firewall_rules(const CancelToken& cancel) override;
    bool available() const override { return true; }

private:
    Launcher& launcher;
    std::string powershell;
};

// The source of a platform without the Windows Firewall.
class UnavailableFirewallRuleSource : public FirewallRuleSource {
public:
    std::vector<FirewallRule> read_firewall_rules(const CancelToken& cancel) override;
    bool available() const override { return false; }
};

// "Disponible sous Windows uniquement." / "Available on Windows only."
std::string firewall_windows_only_text(std::string_view lang);

// ----- Display, order, sort ----------------------------------------------------------

// The shown text of a `direction` or `enabled` value ("inbound", "outbound",
// "true", "false" in any case); any other value as read.
std::string display_firewall_value(std::string_view category, std::string_view value, std::string_view lang);

// The folder, application and path cells of a rule's program.
struct ProgramParts {
    std::string folder, app, path;
    friend bool operator==(const ProgramParts&, const ProgramParts&) = default;
};
// Trims `program`. Empty: (the `firewall_no_program` text, "-", "-"). Otherwise
// the last component, the name of the folder holding it ("-" for none or a drive
// root) and the trimmed text; both separators count.
ProgramParts firewall_program_parts(std::string_view program, std::string_view lang);

// A rule created by the program (its name begins with OWN_RULE_PREFIX).
bool is_own_firewall_rule(const FirewallRule& rule);

// The list order: own rules first, then by name compared without regard to
// case, then by direction text. Stable.
void firewall_default_order(std::vector<FirewallRule>& rules);

struct FirewallSummary {
    std::size_t rules = 0;
    // Different non-empty program paths, compared without regard to case.
    std::size_t programs = 0;
};
FirewallSummary firewall_summary(const std::vector<FirewallRule>& rules);
// The `firewall_summary` text of those counts.
std::string firewall_summary_text(const FirewallSummary& summary, std::string_view lang);

// The last header sort: a column (empty: none yet) and its direction.
struct FirewallSort {
    std::string column;
    bool descending = false;
};
// Records a click on `column`'s heading and returns whether this sort is
// descending: exactly when the same column was sorted ascending last time.
bool next_firewall_sort(FirewallSort& state, const std::string& column);
// The order of `cells` (their indexes) sorted by text compared without regard
// to case, ascending or descending; equal texts keep their order.
std::vector<std::size_t> firewall_sort_order(const std::vector<std::string>& cells, bool descending);

// ----- Own rules and their scripts ---------------------------------------------------

// "Velmora - Block - {safe_stem} - {digest}" of one executable path: the stem
// with every character other than a letter, a number, a space, "-", "_" or "."
// replaced by "_", trimmed, at most 48 code points ("programme" when nothing is
// left); the digest is the first 10 hexadecimal digits of the SHA-1 of the
// lower-cased UTF-8 path. The same path in any case gives the same name.
std::string firewall_rule_base_name(std::string_view path);
// The base name with " - OUT" or " - IN".
std::string firewall_rule_name(std::string_view base_name, bool outbound);

// The elevated script that blocks every path, in order, outbound then inbound:
// an earlier rule of the same name is removed, then the new one is created. The
// paths and names travel as two quoted data arrays walked by one loop, so the
// script grows by two literals per executable.
std::string firewall_block_script(const std::vector<std::string>& paths);

// The elevated script that removes exactly one rule: block rules whose display
// name equals `rule.name` (no wildcards), of its direction and program (none
// when the rule has no program). Exits FIREWALL_NONE_MATCHED_EXIT when none
// matched. None when the direction is neither Inbound nor Outbound.
std::optional<std::string> firewall_delete_script(const FirewallRule& rule);

// ----- Executables under a folder ----------------------------------------------------

// The platform's link test (os::linked).
using LinkTestFn = std::function<bool(const std::filesystem::path&)>;

// Whether `path` lies in `windows_dir` (%SystemRoot%), whose programs are never
// blocked: Windows' own networking runs through them. Compared without regard
// to case; no folder given, nothing lies in it.
bool under_windows_folder(const std::filesystem::path& path, const std::optional<std::filesystem::path>& windows_dir);

// Every regular file whose name ends in ".exe" (any case) under `folder`, at any
// depth, as an absolute path, without duplicates (compared without regard to
// case) and ordered by lower-cased text. Linked entries (`linked`: symbolic
// links, junctions, mount points, or what cannot be examined) are neither
// entered nor taken, so nothing outside the folder comes in; a chosen folder
// that is a link is walked where it leads when that resolves to a plain
// folder, else nothing is. Nothing inside `windows_dir` is taken. Empty when
// the folder cannot be walked or `cancel` is raised; without a link test
// everything counts as linked.
std::vector<std::string> find_folder_executables(const std::filesystem::path& folder, const LinkTestFn& linked,
                                                 const std::optional<std::filesystem::path>& windows_dir = {},
                                                 const CancelToken& cancel = {});

}  // namespace velmora::network
