#pragma once

// The scheduled forced shutdown of the home page: the delay labels of its menu
// and the command that schedules or cancels a shutdown on each platform.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class Launcher;
class CancelToken;
}  // namespace velmora

namespace velmora::metrics {

// The menu's labels, the same in both languages; "Annuler" cancels.
inline constexpr const char* SHUTDOWN_CHOICES[] = {"5 min", "1 heure", "2 heures", "4 heures", "Annuler"};
inline constexpr const char* SHUTDOWN_DEFAULT_CHOICE = "1 heure";
inline constexpr const char* SHUTDOWN_CANCEL_CHOICE = "Annuler";
// Seconds the shutdown tool may take to answer.
inline constexpr double SHUTDOWN_TOOL_TIMEOUT = 10;

// The delay of a label: 300, 3600, 7200, 14400 s, and 3600 for anything else.
int shutdown_seconds(std::string_view label);

// The shutdown tool of this system.
struct ShutdownTool {
    enum class Kind { windows, linux };
    Kind kind = Kind::windows;
    // The program: shutdown.exe of the system folder, or the Linux shutdown.
    std::string program;
};

// Windows: `shutdown.exe -s -f -t <seconds>`; Linux: `shutdown -P +<minutes>`,
// the minutes rounded up.
std::vector<std::string> shutdown_schedule_command(const ShutdownTool& tool, int seconds);
// Windows: `shutdown.exe -a`; Linux: `shutdown -c`.
std::vector<std::string> shutdown_cancel_command(const ShutdownTool& tool);

// How one run of the tool ended: its exit code and what it said, or that it
// could not run at all (code -1).
struct ShutdownOutcome {
    int code = 0;
    std::string message;
};
// Runs `command` hidden and waits at most SHUTDOWN_TOOL_TIMEOUT seconds.
ShutdownOutcome run_shutdown_tool(Launcher& launcher, const std::vector<std::string>& command,
                                  const CancelToken& cancel);

}  // namespace velmora::metrics
