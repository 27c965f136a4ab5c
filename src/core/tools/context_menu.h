#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {
class Launcher;
class Registry;
class ShellOpen;
}  // namespace velmora

// The classic context-menu switch of Windows 11 and the Explorer restart that
// applies it. Explorer shows the full menu when this class has an (empty)
// in-process server registered under the current user.
namespace velmora::tools {

inline constexpr const char* CLASSIC_CONTEXT_MENU_KEY =
    "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}";
inline constexpr const char* CLASSIC_CONTEXT_MENU_INPROC_KEY =
    "Software\\Classes\\CLSID\\{86ca1aa0-34aa-4e8b-a509-50c905bae2a2}\\InprocServer32";

// True exactly when the in-process server key exists under the current user and
// opens for reading, whatever it holds (another program may have made it).
bool is_classic_context_menu_enabled(Registry& registry);

// On: creates the server key with an empty default value (REG_SZ). Off: deletes
// the server key, then the class key, a missing key being no error. Returns the
// registry's message on failure (a class key holding other subkeys stays).
std::optional<std::string> write_classic_context_menu(Registry& registry, bool enabled);

// The Explorer restart. Only the Explorer of our own logon session is ended, so
// that an elevated Velmora leaves other users' shells alone; without a known
// session the filter is left out.
std::vector<std::string> explorer_kill_command(std::optional<std::uint32_t> session);
// The listing that tells whether that Explorer still runs (tasklist, CSV, no header).
std::vector<std::string> explorer_list_command(std::optional<std::uint32_t> session);
// Whether a tasklist CSV output lists explorer.exe (its "no task" notice is localised).
bool explorer_listed(std::string_view tasklist_output);

inline constexpr double EXPLORER_END_WAIT = 3.0;  // seconds at most before starting it again
inline constexpr double EXPLORER_POLL = 0.25;     // seconds between two listings

// Monotonic seconds and a sleep; tests give their own.
struct Waiting {
    std::function<double()> now;
    std::function<void(double seconds)> sleep;
};
Waiting real_waiting();

// Ends Explorer (taskkill /f, its exit code not examined), waits for it to be gone
// for at most EXPLORER_END_WAIT, then starts explorer.exe through the shell, so
// that the new Explorer is not tied to Velmora. Returns the failure's text.
std::optional<std::string> restart_explorer(Launcher& launcher, ShellOpen& shell, const Waiting& waiting);

}  // namespace velmora::tools
