/*
 * Maps a menu label to a delay, builds the platform's command line that schedules or cancels a
 * shutdown, and runs that command hidden through the launcher, reducing what it did to an exit
 * code and one message.
 */
#include "core/metrics/shutdown.h"

#include "core/app/cancel.h"
#include "core/app/launcher.h"
#include "core/app/text_util.h"

namespace velmora::metrics {

int shutdown_seconds(std::string_view label) {
    if (label == "5 min") return 300;
    if (label == "1 heure") return 3600;
    if (label == "2 heures") return 7200;
    if (label == "4 heures") return 14400;
    // Any other label falls back to one hour, and that includes the cancel choice.
    return 3600;
}

std::vector<std::string> shutdown_schedule_command(const ShutdownTool& tool, int seconds) {
    if (tool.kind == ShutdownTool::Kind::linux) {
        // Linux takes whole minutes, so seconds round up: 300 gives 5, 90 gives 2, and zero or
        // less gives +0.
        const int minutes = seconds <= 0 ? 0 : (seconds + 59) / 60;
        return {tool.program, "-P", "+" + std::to_string(minutes)};
    }
    return {tool.program, "-s", "-f", "-t", std::to_string(seconds < 0 ? 0 : seconds)};
}

std::vector<std::string> shutdown_cancel_command(const ShutdownTool& tool) {
    if (tool.kind == ShutdownTool::Kind::linux) return {tool.program, "-c"};
    return {tool.program, "-a"};
}

ShutdownOutcome run_shutdown_tool(Launcher& launcher, const std::vector<std::string>& command,
                                  const CancelToken& cancel) {
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::capture;
    options.timeout = SHUTDOWN_TOOL_TIMEOUT;
    options.cancel = cancel;
    try {
        const RunResult result = launcher.run_hidden(command, options);
        // Standard error is the preferred message; standard output is used only when error output
        // trims to nothing.
        std::string message = trimmed(result.err);
        if (message.empty()) message = trimmed(result.out);
        return {result.exit_code, std::move(message)};
    } catch (const std::exception& e) {
        // Any std::exception from the launcher becomes code -1 with its text, so callers get an
        // outcome instead of an exception.
        return {-1, e.what()};
    }
}

}  // namespace velmora::metrics
