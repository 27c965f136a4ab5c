#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/cancel.h"

namespace velmora {
class Launcher;
struct RunResult;
}  // namespace velmora

// The Windows Update tool asks the Windows Update Agent how many updates are
// available and not installed. It only reads; installing stays with Windows.
namespace velmora::tools {

// Asks the agent's COM object, stopping at the first error, and prints {"Count": n}.
inline constexpr const char* WINDOWS_UPDATE_SCRIPT =
    "$ErrorActionPreference='Stop';$session=New-Object -ComObject Microsoft.Update.Session;"
    "$searcher=$session.CreateUpdateSearcher();$result=$searcher.Search(\"IsInstalled=0 and IsHidden=0\");"
    "[PSCustomObject]@{Count=$result.Updates.Count}|ConvertTo-Json -Compress";
// Makes PowerShell write its output (errors included) as UTF-8, as it is read.
inline constexpr const char* UTF8_OUTPUT_PREFIX = "[Console]::OutputEncoding=[System.Text.Encoding]::UTF8;";
inline constexpr double WINDOWS_UPDATE_TIMEOUT = 35;  // seconds
inline constexpr const char* WINDOWS_UPDATE_URI = "ms-settings:windowsupdate";

inline constexpr const char* WINDOWS_UPDATE_IDLE = "Aucune action en cours.";
inline constexpr const char* WINDOWS_UPDATE_SEARCHING =
    "Recherche Windows Update en cours… Cette opération peut prendre quelques secondes.";
inline constexpr const char* WINDOWS_UPDATE_OPENED = "Windows Update a été ouvert.";

// powershell.exe -NoProfile -NonInteractive -Command <prefix + script>.
std::vector<std::string> windows_update_command();

// What one search found: the count, or the failure's text.
struct UpdateSearch {
    std::optional<long long> count;
    std::string error;
};

// A finished run: a non-zero exit fails with the trimmed error output (or a
// fixed text when it is empty); otherwise the output is JSON (empty counts as
// {}) whose "Count" is a whole number, 0 when absent.
UpdateSearch parse_windows_update(const RunResult& run);

// Runs the search through the launcher (hidden, at most `timeout` seconds). A
// time-out or a program that cannot start is a failed search; a cancel ends
// PowerShell and raises LaunchCancelled to the caller, which then shows nothing.
UpdateSearch search_windows_update(Launcher& launcher, const CancelToken& cancel,
                                   const std::vector<std::string>& command = windows_update_command(),
                                   double timeout = WINDOWS_UPDATE_TIMEOUT);

// The status line of a finished search.
std::string windows_update_message(const UpdateSearch& search);
// The status line when this system has no Windows Update: "Vérification indisponible : " + the reason.
std::string windows_update_unavailable(std::string_view reason);

}  // namespace velmora::tools
