#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class Colors;
class Launcher;
class ShellOpen;
}  // namespace velmora

// The cards of the advanced tools page and how each one starts its tool.
namespace velmora::tools {

// One card: its title (a catalogue key, else the French/English pair), the
// command it starts, the short tag of its second line and its colour (a palette
// key, or a fixed "#rrggbb").
struct ToolEntry {
    const char* title_key;  // nullptr: the pair below
    const char* title_fr;
    const char* title_en;
    const char* command;
    const char* tag;
    const char* color;
};

inline constexpr std::array<ToolEntry, 14> TOOLS = {{
    {"device_manager", nullptr, nullptr, "devmgmt.msc", "DEV", "accent"},
    {nullptr, "Services", "Services", "services.msc", "SRV", "line"},
    {"registry_editor", nullptr, nullptr, "regedit.exe", "REG", "warn"},
    {nullptr, "PowerShell", "PowerShell", "powershell.exe", "PS", "#2563eb"},
    {"disk_management", nullptr, nullptr, "diskmgmt.msc", "DSK", "#8b5cf6"},
    {nullptr, "msconfig", "msconfig", "msconfig.exe", "MSC", "good"},
    {nullptr, "dxdiag", "dxdiag", "dxdiag.exe", "DX", "#22d3ee"},
    {"ip_config", nullptr, nullptr, "__ip_config__", "IP", "#22d3ee"},
    {nullptr, "Outils PDF", "PDF tools", "__pdf_tools__", "PDF", "#ef4444"},
    {nullptr, "Applications au démarrage", "Startup applications", "__startup_manager__", "RUN", "#3b82f6"},
    {nullptr, "Nettoyage Windows", "Windows cleanup", "__cleanup__", "CLN", "#22c55e"},
    {nullptr, "Windows Update", "Windows Update", "__windows_update__", "UPD", "#2563eb"},
    {nullptr, "Appareils réseau", "Network devices", "__network_devices__", "LAN", "#22d3ee"},
    {nullptr, "Test Internet", "Internet speed test", "__speed_test__", "NET", "#8b5cf6"},
}};

// The card's title in `lang` ("fr" gives French, anything else English).
std::string tool_title(const ToolEntry& tool, std::string_view lang);
// The card's colour: a palette colour, or the fixed colour itself.
std::string tool_color(const ToolEntry& tool, const Colors& colors);

// How a card's command is started.
enum class LaunchKind {
    own_window,  // one of the program's own tool windows, named by `window`
    console,     // PowerShell in a console window of its own, through cmd's `start`
    mmc,         // an administration console: mmc.exe with the .msc file
    program,     // a Windows program, started as a double-click would
};

struct LaunchPlan {
    LaunchKind kind = LaunchKind::program;
    // own_window: the command in lower case ("__startup_manager__").
    std::string window;
    // console, mmc, program: the program and its arguments.
    std::vector<std::string> args;
    bool operator==(const LaunchPlan&) const = default;
};

// What to start for `command`; commands compare without regard to case.
LaunchPlan launch_plan(std::string_view command);

// Why a start failed: `windows_only` when this system has none of the Windows
// programs (nothing was started), else the system's message.
struct LaunchFailure {
    bool windows_only = false;
    std::string text;
};

// Starts a console, mmc or program plan. The console goes through `launcher`
// (cmd.exe ends at once, leaving PowerShell in its own window); mmc and programs
// through the shell, so that a program asking for administrator rights shows
// Windows' prompt (a declined prompt is a failure). Off Windows nothing starts.
std::optional<LaunchFailure> start_launch_plan(const LaunchPlan& plan, Launcher& launcher, ShellOpen& shell);

// "Impossible de lancer {name}." + a blank line + the reason.
std::string tool_launch_message(std::string_view lang, std::string_view title, std::string_view reason);
// The reason shown for a failure in `lang`.
std::string launch_failure_text(std::string_view lang, const LaunchFailure& failure);

}  // namespace velmora::tools
