/*
 * Turns a registry UninstallString into a program and its arguments by Windows' own rules, checks
 * that program before anything runs, and builds the PowerShell scripts that run it elevated or
 * remove a Store package. On the classic path, split_command expands %NAME% references, splits the
 * line, rewrites msiexec's /i switch to /x and rejects script hosts. uninstall_classic then
 * resolves the program to a file, joins the remaining arguments back into one parameter text and
 * runs classic_uninstall_script hidden through the launcher. uninstall_appx runs
 * remove_appx_script the same way, and both report a failure with the tail of the captured error
 * output.
 */
#include "core/uninstaller/commands.h"

#include <algorithm>
#include <array>

#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "core/app/powershell.h"
#include "core/app/text_util.h"

namespace velmora::uninstaller {

namespace fs = std::filesystem;

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The value of a variable, its name compared without regard to (ASCII) case.
std::optional<std::string> variable(const Environment& env, const std::string& name) {
    // The exact name is tried first; otherwise the first name in env.names() order that matches
    // after lower-casing wins, so names that differ only in case resolve to whichever comes first.
    if (auto value = env.get(name)) return value;
    const std::string wanted = lower_ascii(name);
    for (const std::string& candidate : env.names()) {
        if (lower_ascii(candidate) == wanted) return env.get(candidate);
    }
    return std::nullopt;
}

// The file name of a program path, after its last backslash or slash, lower-cased.
std::string program_file_name(const std::string& program) {
    // Both separators count, so "C:\Windows\MsiExec.exe" and "C:/Windows/msiexec.exe" both give
    // "msiexec.exe"; a name with no separator is lower-cased whole.
    const auto slash = program.find_last_of("\\/");
    return lower_ascii(slash == std::string::npos ? program : program.substr(slash + 1));
}

bool starts_with_ci(const std::string& text, std::string_view prefix) {
    // Only the text side is lower-cased, so `prefix` must already be lower-case, as "/i{" is.
    return text.size() >= prefix.size() && lower_ascii(text.substr(0, prefix.size())) == prefix;
}

// Both streams are captured so a failure can quote the error output; no timeout is set here,
// unlike store_packages, so an uninstall runs until it ends or is cancelled.
LaunchOptions powershell_options(const CancelToken& cancel) {
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::capture;
    options.cancel = cancel;
    return options;
}

}  // namespace

std::string expand_environment_variables(std::string_view text, const Environment& env) {
    // RtlExpandEnvironmentStrings: a % whose name is unknown (or which has no
    // closing partner) is copied alone, and the scan goes on right after it, so
    // its closing % may open the next reference.
    std::string out;
    // Example: with X unset and PATH set, "%X%PATH%" copies the first %, then X, then finds
    // "%PATH%" and replaces it, giving "%X" followed by PATH's value.
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t close = text.find('%', i + 1);
        // "%%" has an empty name, so nothing is looked up: the first % is copied and the second
        // may still open a reference.
        if (close != std::string_view::npos && close > i + 1) {
            if (auto value = variable(env, std::string(text.substr(i + 1, close - i - 1)))) {
                out += *value;
                i = close + 1;
                continue;
            }
        }
        out.push_back('%');
        ++i;
    }
    return out;
}

std::vector<std::string> split_windows_command_line(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    // The program name: no escapes, a quote only ends it.
    std::string program;
    // A quoted program name keeps backslashes as written; without a closing quote the rest of the
    // line becomes the program name.
    if (i < line.size() && line[i] == '"') {
        ++i;
        while (i < line.size() && line[i] != '"') program.push_back(line[i++]);
        if (i < line.size()) ++i;
    } else {
        while (i < line.size() && !blank(line[i])) program.push_back(line[i++]);
    }
    // The program is always the first element, even when empty, so an empty line gives [""], which
    // split_command rejects.
    args.push_back(std::move(program));
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) return args;

    std::string current;
    // A quote adds 1: from 0 it opens quoting, from 1 it reaches 2, which means just closed and is
    // reset to 0 once the run of quotes ends.
    int quotes = 0;  // 1 inside quotes; 2 counts a quote just closed (for """)
    std::size_t backslashes = 0;
    while (i < line.size()) {
        const char c = line[i];
        // A blank inside quotes is part of the argument; outside, it ends the argument, including
        // an empty one made by "".
        if (blank(c) && quotes == 0) {
            args.push_back(std::move(current));
            current.clear();
            backslashes = 0;
            while (i < line.size() && blank(line[i])) ++i;
            // Trailing blanks end the line without producing an empty last argument.
            if (i >= line.size()) return args;
            continue;
        }
        // Backslashes are kept as written and counted; only a quote right after them removes some.
        if (c == '\\') {
            current.push_back(c);
            ++backslashes;
            ++i;
            continue;
        }
        if (c == '"') {
            if (backslashes % 2 == 0) {
                // An even run keeps half: four backslashes before a quote leave two, and the quote
                // toggles quoting.
                current.resize(current.size() - backslashes / 2);
                ++quotes;
            } else {
                // An odd run keeps half rounded down and makes the quote literal: three
                // backslashes then a quote leave one backslash and a ".
                current.resize(current.size() - backslashes / 2 - 1);
                current.push_back('"');
            }
            ++i;
            backslashes = 0;
            // Trace of "a""b": the opening quote gives 1; after a, the next quote gives 2 and the
            // one after it reaches 3, adding a literal quote and resetting to 0; b is then outside
            // quotes, so the result is a"b.
            while (i < line.size() && line[i] == '"') {
                if (++quotes == 3) {
                    current.push_back('"');
                    quotes = 0;
                }
                ++i;
            }
            if (quotes == 2) quotes = 0;
            continue;
        }
        current.push_back(c);
        backslashes = 0;
        ++i;
    }
    // The final argument is pushed even when it is empty, as in a line that ends with "".
    args.push_back(std::move(current));
    return args;
}

std::string join_windows_arguments(const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        if (k > 0) out.push_back(' ');
        // An empty argument becomes "" so that splitting the result again keeps it.
        const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
        if (quote) out.push_back('"');
        std::size_t backslashes = 0;
        for (char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // Example: a\"b is written a\\\"b, which splits back to a\"b.
                out.append(backslashes * 2, '\\');
                out += "\\\"";
            } else {
                // Backslashes that are not followed by a quote need no escaping.
                out.append(backslashes, '\\');
                out.push_back(c);
            }
            backslashes = 0;
        }
        // Backslashes before the closing quote are doubled, or it would be read as a literal.
        out.append(quote ? backslashes * 2 : backslashes, '\\');
        if (quote) out.push_back('"');
    }
    return out;
}

std::vector<std::string> split_command(std::string_view command, const Environment& env) {
    // Tested before splitting: the Windows splitter answers an empty line with
    // the running program's own path.
    const std::string expanded = trimmed(expand_environment_variables(trimmed(command), env));
    if (expanded.empty()) throw CommandError(NO_COMMAND);
    std::vector<std::string> args = split_windows_command_line(expanded);
    // A line that starts with "" splits into an empty program name, which is rejected here.
    if (args.empty() || args.front().empty()) throw CommandError(NO_COMMAND);

    // Example: "MsiExec.exe /I{...}" gives the program "msiexec.exe" and its argument becomes
    // "/x{...}"; a separate "/i" becomes "/x". Other switches are left as written.
    const std::string program = program_file_name(args.front());
    if (program == "msiexec" || program == "msiexec.exe") {
        for (std::size_t k = 1; k < args.size(); ++k) {
            std::string& arg = args[k];
            if (lower_ascii(arg) == "/i" || starts_with_ci(arg, "/i{")) arg.replace(0, 2, "/x");
        }
    }
    // Matched against the lower-cased file name with no folder, so any path to one of these names
    // is refused.
    static constexpr std::array<std::string_view, 7> SCRIPT_HOSTS = {
        "cmd", "cmd.exe", "powershell", "powershell.exe", "pwsh.exe", "wscript.exe", "cscript.exe"};
    if (std::find(SCRIPT_HOSTS.begin(), SCRIPT_HOSTS.end(), program) != SCRIPT_HOSTS.end())
        throw CommandError(SCRIPTED_UNINSTALLER);
    return args;
}

bool is_remote_or_device_path(std::string_view path) {
    // Trimming first means leading blanks cannot hide the two separators; any mix such as "/\host"
    // also counts.
    const std::string text = trimmed(path);
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    return text.size() >= 2 && separator(text[0]) && separator(text[1]);
}

std::optional<fs::path> resolve_uninstaller(const std::string& program, const fs::path& system_dir) {
    if (program.empty() || is_remote_or_device_path(program)) return std::nullopt;
    std::error_code ec;
    const fs::path given = path_from_utf8(program);
    if (given.is_absolute()) {
        // Errors from the file check go into `ec` and count as not found rather than throwing;
        // lexically_normal collapses "." and "..".
        if (fs::is_regular_file(given, ec)) return given.lexically_normal();
        return std::nullopt;
    }
    // A bare name only: a relative path with folders would depend on the
    // current folder of whoever runs it.
    if (program.find_first_of("\\/:") != std::string::npos || system_dir.empty()) return std::nullopt;
    std::vector<fs::path> names = {given};
    // "msiexec" tries system_dir\msiexec first, then system_dir\msiexec.exe; a name with an
    // extension is tried only as given.
    if (!given.has_extension()) names.push_back(path_from_utf8(program + ".exe"));
    for (const fs::path& name : names) {
        const fs::path candidate = system_dir / name;
        if (fs::is_regular_file(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::string store_inventory_script() {
    return std::string(UTF8_OUTPUT) +
           "Get-AppxPackage | Where-Object {-not $_.IsFramework -and -not $_.NonRemovable -and -not "
           "$_.IsResourcePackage} | Select-Object Name,Version,Publisher,PackageFullName,InstallLocation | "
           "ConvertTo-Json -Compress";
}

std::string remove_appx_script(std::string_view package_full_name) {
    // The package name goes through ps_quote as a single PowerShell string; with 'Stop', a failed
    // removal ends the script with an error.
    return std::string(UTF8_OUTPUT) + "$ErrorActionPreference='Stop'; Remove-AppxPackage -Package " +
           ps_quote(package_full_name);
}

std::string classic_uninstall_script(const fs::path& program, const fs::path& working_dir,
                                     std::string_view parameters) {
    // -Verb RunAs asks for elevation, and -Wait -PassThru return the finished process in $p, so
    // its exit code can become the script's own; any error Start-Process raises is written out and
    // gives exit code 1.
    std::string script = std::string(UTF8_OUTPUT) + "$ErrorActionPreference='Stop'; try { $p=Start-Process -FilePath " +
                         ps_quote(path_to_utf8(program)) + " -WorkingDirectory " + ps_quote(path_to_utf8(working_dir)) +
                         " -Verb RunAs -Wait -PassThru";
    // With no parameters, -ArgumentList is left out entirely.
    if (!parameters.empty()) script += " -ArgumentList " + ps_quote(parameters);
    script += "; exit $p.ExitCode } catch { Write-Error $_; exit 1 }";
    return script;
}

std::vector<std::string> powershell_command(const std::string& script) {
    return {"powershell.exe", "-NoProfile", "-Command", script};
}

std::string text_tail(std::string_view text, std::size_t count) {
    return utf8_suffix(text, count);
}

int uninstall_classic(const ProgramRecord& app, Launcher& launcher, const Environment& env, const fs::path& system_dir,
                      const CancelToken& cancel) {
    const std::vector<std::string> args = split_command(app.command, env);
    // Checked before anything starts, so no elevation prompt ever shows for a
    // program that is not there.
    const std::optional<fs::path> program = resolve_uninstaller(args.front(), system_dir);
    if (!program) throw CommandError(COMMAND_NOT_RECOGNISED);
    // Start-Process takes a single argument text, so the split arguments are joined back by the
    // run-time rules, under which the uninstaller splits them into the same list.
    const std::string parameters = join_windows_arguments(std::vector<std::string>(args.begin() + 1, args.end()));
    // The uninstaller runs in its own folder.
    const std::string script = classic_uninstall_script(*program, program->parent_path(), parameters);
    const RunResult result = launcher.run_hidden(powershell_command(script), powershell_options(cancel));
    // Only these three codes count as success, and the code is returned so the caller can tell
    // them apart; any other code throws, e.g. "Code 5 : " followed by the last 1000 characters of
    // the error output.
    if (result.exit_code == 0 || result.exit_code == 3010 || result.exit_code == 1641) return result.exit_code;
    throw std::runtime_error("Code " + std::to_string(result.exit_code) + " : " + text_tail(result.err, 1000));
}

int uninstall_appx(const ProgramRecord& app, Launcher& launcher, const CancelToken& cancel) {
    const RunResult result =
        launcher.run_hidden(powershell_command(remove_appx_script(app.package)), powershell_options(cancel));
    // Any non-zero exit throws with the last 1000 characters of the error output; success always
    // returns 0.
    if (result.exit_code != 0) throw std::runtime_error(text_tail(result.err, 1000));
    return 0;
}

}  // namespace velmora::uninstaller
