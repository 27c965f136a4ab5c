/*
 * Builds and runs a PowerShell script that reads one process's path, publisher, signature status,
 * running time and thread count, and prints them as one compact JSON object. details_by_script
 * runs details_command through the hidden launcher with a timeout, decodes the output as UTF-8 and
 * hands it to parse_details. Each way of failing becomes its own error kind. format_runtime
 * renders seconds in the same day, hour and minute shape the script prints.
 */
#include "core/processes/process_details.h"

#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "core/app/format.h"
#include "core/app/text_util.h"

namespace velmora::processes {

// If Get-Process finds nothing, the script exits with empty output, which details_by_script
// reports as gone_or_denied.
std::string details_script(long long pid) {
    // Only the integer identifier is inserted; each read is guarded on its own
    // so that one refused property leaves the others.
    return "$ErrorActionPreference = 'SilentlyContinue'; "
           "try { [Console]::OutputEncoding = [System.Text.Encoding]::UTF8 } catch {}; "
           "$p = Get-Process -Id " +
           std::to_string(pid) +
           "; "
           "if ($null -eq $p) { exit 0 }; "
           "$path = ''; try { if ($p.Path) { $path = [string]$p.Path } } catch {}; "
           "$company = ''; try { $company = [string]$p.MainModule.FileVersionInfo.CompanyName } catch {}; "
           "$signature = '-'; try { if ($path -and (Test-Path -LiteralPath $path)) "
           "{ $signature = [string](Get-AuthenticodeSignature -LiteralPath $path).Status } } catch {}; "
           "$runtime = '-'; try { $runtime = (New-TimeSpan -Start $p.StartTime -End (Get-Date))"
           ".ToString(\"d'd 'h'h 'm'm'\") } catch {}; "
           "$threads = 0; try { $threads = [int]$p.Threads.Count } catch {}; "
           "[pscustomobject]@{ PID = $p.Id; Name = $p.ProcessName; Path = $path; Publisher = $company; "
           "Signature = $signature; Runtime = $runtime; Threads = $threads } | ConvertTo-Json -Compress";
}

std::vector<std::string> details_command(long long pid) {
    return {"powershell", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", details_script(pid)};
}

Json parse_details(std::string_view output) {
    std::string text = trimmed(output);
    // A leading UTF-8 byte-order mark would make the parse fail, so its three bytes are dropped
    // first.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    if (text.empty()) return Json::object();
    // Parsing runs without exceptions, so bad text comes back as a discarded value. A JSON array
    // or scalar is refused as well, and the caller sees an empty object either way.
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return Json::object();
    return parsed;
}

Result<Json> details_by_script(Launcher& launcher, long long pid) {
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::discard;
    options.text = true;
    options.timeout = DETAILS_TIMEOUT_S;
    std::string output;
    try {
        output = decode_utf8_replace(launcher.check_output_hidden(details_command(pid), options));
    } catch (const std::exception& error) {
        // Not started, timed out or a non-zero exit: the launcher's exceptions end here.
        return Error{ErrorKind::os_error, error.what()};
    }
    // Empty output is checked before parsing so that a missing process and unreadable output map
    // to different errors.
    if (trimmed(output).empty()) return Error{ErrorKind::gone_or_denied, "no such process"};
    Json details = parse_details(output);
    if (details.empty()) return Error{ErrorKind::bad_data, "unreadable details"};
    return details;
}

std::string format_runtime(double seconds) {
    // Only whole minutes count, and NaN, infinity, zero and negatives give 0. For 8100 seconds:
    // 135 minutes, 135 / 1440 = 0 days, 135 / 60 % 24 = 2 hours and 135 % 60 = 15 minutes, so "0d
    // 2h 15m".
    const long long minutes = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds / 60.0) : 0;
    return std::to_string(minutes / 1440) + "d " + std::to_string(minutes / 60 % 24) + "h " +
           std::to_string(minutes % 60) + "m";
}

}  // namespace velmora::processes
