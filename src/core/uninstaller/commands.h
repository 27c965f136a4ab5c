#pragma once

// Uninstall commands: reading an entry's UninstallString the way Windows does,
// and the PowerShell scripts that run uninstallers and list or remove Store
// packages.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/uninstaller/program_record.h"

namespace velmora {
class Environment;
class Launcher;
}  // namespace velmora

namespace velmora::uninstaller {

// --- Windows command-line rules, on any platform ---------------------------------

// %NAME% references replaced by the variable's value, names compared without
// regard to case as Windows compares them (ExpandEnvironmentStrings). A name
// that is not set, and a % without its partner, stay as written.
std::string expand_environment_variables(std::string_view text, const Environment& env);

// The arguments of a command line by CommandLineToArgvW's rules: the program
// name ends at the next quote when it starts with one, else at the first blank
// (no backslash escapes there); then blanks separate arguments, "..." groups,
// 2n backslashes before a quote give n and open or close the quotes, 2n+1 give
// n and a literal quote, and a run of quotes inside quotes gives one literal
// quote per three. Text is UTF-8; only ASCII characters have a meaning.
std::vector<std::string> split_windows_command_line(std::string_view line);

// Arguments joined back into one parameter text by the Microsoft C run-time
// rules: one space between them; an empty argument or one holding a blank is put
// in double quotes; a quote becomes \" with the backslashes before it doubled,
// and so are the backslashes before a closing quote. Splitting "program " +
// the result gives the arguments back.
std::string join_windows_arguments(const std::vector<std::string>& args);

// --- the uninstall command ----------------------------------------------------------

inline constexpr const char* NO_COMMAND = "Aucune commande de désinstallation.";
inline constexpr const char* COMMAND_NOT_RECOGNISED = "Commande de désinstallation non reconnue.";
inline constexpr const char* SCRIPTED_UNINSTALLER =
    "Désinstalleur scripté : utilisez les paramètres Windows pour ce programme.";

// The program and its arguments of an uninstall command: variables expanded,
// split, Windows Installer's install switch (/i, /i{...}) turned into the remove
// switch (/x). Throws CommandError with NO_COMMAND for an empty command and
// with SCRIPTED_UNINSTALLER for command interpreters and script hosts.
std::vector<std::string> split_command(std::string_view command, const Environment& env);

// Whether a path names something on another machine or a device namespace
// (\\host\share, \\?\, \\.\, //host): never opened by the uninstaller, since
// that could stall on the network or send the user's credentials.
bool is_remote_or_device_path(std::string_view path);

// The program an uninstall command may start elevated: an existing file given
// by an absolute local path, or a bare file name (without a folder) found in
// `system_dir`, with ".exe" added when it has no extension. Nothing otherwise.
std::optional<std::filesystem::path> resolve_uninstaller(const std::string& program,
                                                         const std::filesystem::path& system_dir);

// --- PowerShell ---------------------------------------------------------------------

// Makes PowerShell write its output and errors in UTF-8, which the launcher reads.
inline constexpr const char* UTF8_OUTPUT = "[Console]::OutputEncoding=[Text.Encoding]::UTF8;";

// Lists the removable Store packages as JSON.
std::string store_inventory_script();
// Removes one Store package by its full name.
std::string remove_appx_script(std::string_view package_full_name);
// Starts `program` elevated in `working_dir`, waits for it and exits with its code.
std::string classic_uninstall_script(const std::filesystem::path& program, const std::filesystem::path& working_dir,
                                     std::string_view parameters);
// powershell.exe -NoProfile -Command <script>.
std::vector<std::string> powershell_command(const std::string& script);

// The last `count` characters (not bytes) of a text, for error tails.
std::string text_tail(std::string_view text, std::size_t count);

// Runs a classic program's uninstaller through the launcher (elevated by the
// script), without time-out; `system_dir` is where bare names are found.
int uninstall_classic(const ProgramRecord& app, Launcher& launcher, const Environment& env,
                      const std::filesystem::path& system_dir, const CancelToken& cancel);
// Removes a Store package through the launcher; 0 on success.
int uninstall_appx(const ProgramRecord& app, Launcher& launcher, const CancelToken& cancel);

}  // namespace velmora::uninstaller
