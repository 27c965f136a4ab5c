#pragma once

// The details of one process as the details pane shows them, read by a
// PowerShell script on Windows.
#include <string>
#include <string_view>
#include <vector>

#include "core/app/json_fwd.h"
#include "core/app/launcher.h"
#include "core/app/result.h"

namespace velmora::processes {

inline constexpr double DETAILS_TIMEOUT_S = 5.0;

// The PowerShell script for one process and the full command line
// (powershell -NoProfile -ExecutionPolicy Bypass -Command <script>).
std::string details_script(long long pid);
std::vector<std::string> details_command(long long pid);
// The JSON object the script prints (PID, Name, Path, Publisher, Signature,
// Runtime, Threads); an empty object for empty output or anything unreadable.
Json parse_details(std::string_view output);
// Runs the script through the hidden launcher: the object, gone_or_denied when
// the script printed nothing (no such process), bad_data for unreadable output,
// os_error when the script could not run to a zero exit in time.
Result<Json> details_by_script(Launcher& launcher, long long pid);

// A running time as the details show it: whole days, hours and minutes, such
// as "2d 3h 15m"; negative times count as 0.
std::string format_runtime(double seconds);

}  // namespace velmora::processes
