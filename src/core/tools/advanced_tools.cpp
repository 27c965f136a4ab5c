/*
 * Turns an advanced-tools card into its title, colour and a launch plan, then starts that plan and
 * builds the text shown when it fails. launch_plan sorts the command first: one of the program's
 * own windows, a PowerShell console, a .msc file through mmc, or any other program.
 * start_launch_plan starts only the last three: the console goes through Launcher, the others
 * through ShellOpen. A LaunchFailure then goes to launch_failure_text and tool_launch_message.
 */
#include "core/tools/advanced_tools.h"

#include "core/app/launcher.h"
#include "core/app/palette.h"
#include "core/app/shell_open.h"
#include "core/app/text_util.h"
#include "core/app/texts.h"

namespace velmora::tools {

namespace {

// launch_plan compares these with the lowered command, so "__IP_Config__" matches too.
constexpr const char* OWN_WINDOWS[] = {
    "__ip_config__",      "__pdf_tools__",       "__startup_manager__", "__cleanup__",
    "__windows_update__", "__network_devices__", "__speed_test__",
};

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// cmd.exe returns as soon as `start` has opened the console; the time-out only
// guards against a cmd.exe that hangs.
constexpr double CONSOLE_START_TIMEOUT = 15;

}  // namespace

std::string tool_title(const ToolEntry& tool, std::string_view lang) {
    if (tool.title_key) return t(lang, tool.title_key);
    return fr_en(lang, tool.title_fr, tool.title_en);
}

std::string tool_color(const ToolEntry& tool, const Colors& colors) {
    const std::string_view color = tool.color;
    // A colour beginning with '#' is used as written; any other value, the empty one included, is
    // looked up in the palette.
    if (!color.empty() && color.front() == '#') return std::string(color);
    return colors[color];
}

LaunchPlan launch_plan(std::string_view command) {
    // Lowered once so every comparison below ignores case; the mmc and program branches still pass
    // the command in its original spelling.
    const std::string lower = lower_ascii(std::string(command));
    LaunchPlan plan;
    for (const char* own : OWN_WINDOWS) {
        if (lower == own) {
            plan.kind = LaunchKind::own_window;
            plan.window = lower;
            return plan;
        }
    }
    if (lower == "powershell" || lower == "powershell.exe") {
        // An empty title first: `start` takes a first quoted argument as the window title.
        plan.kind = LaunchKind::console;
        plan.args = {"cmd.exe", "/c", "start", "", "powershell.exe", "-NoExit"};
    } else if (ends_with(lower, ".msc")) {
        plan.kind = LaunchKind::mmc;
        plan.args = {"mmc.exe", std::string(command)};
    } else {
        plan.kind = LaunchKind::program;
        plan.args = {std::string(command)};
    }
    return plan;
}

std::optional<LaunchFailure> start_launch_plan(const LaunchPlan& plan, Launcher& launcher, ShellOpen& shell) {
    // Own-window plans and plans without a program get a plain message, not the Windows-only flag.
    if (plan.kind == LaunchKind::own_window || plan.args.empty()) return LaunchFailure{false, "no program to start"};
    // Nothing is attempted off Windows; the flag makes launch_failure_text show the translated
    // notice instead of the empty text.
    if (!shell.is_windows()) return LaunchFailure{true, {}};
    if (plan.kind == LaunchKind::console) {
        LaunchOptions options;
        options.stdout_mode = StreamMode::discard;
        options.stderr_mode = StreamMode::discard;
        options.timeout = CONSOLE_START_TIMEOUT;
        try {
            // Waited for: a child handle dropped while it runs would end it and its console.
            launcher.run_hidden(plan.args, options);
        } catch (const std::exception& e) {
            return LaunchFailure{false, e.what()};
        }
        return std::nullopt;
    }
    // The shell takes the program apart from its arguments: for an mmc plan, "mmc.exe" is opened
    // with the .msc path as its only argument.
    const std::vector<std::string> arguments(plan.args.begin() + 1, plan.args.end());
    if (auto error = shell.open(plan.args.front(), arguments)) {
        if (error->code == ShellOpenError::Code::windows_only) return LaunchFailure{true, {}};
        return LaunchFailure{false, error->text};
    }
    return std::nullopt;
}

std::string launch_failure_text(std::string_view lang, const LaunchFailure& failure) {
    return failure.windows_only ? t(lang, "windows_only") : failure.text;
}

std::string tool_launch_message(std::string_view lang, std::string_view title, std::string_view reason) {
    return format_text(t(lang, "tool_launch_error"), {{"name", std::string(title)}}) + "\n\n" + std::string(reason);
}

}  // namespace velmora::tools
