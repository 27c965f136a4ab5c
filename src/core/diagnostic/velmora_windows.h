#pragma once

// Everything the program does with administrator rights is a PowerShell script
// generated here and run by one of the two elevated runners below:
//
// - elevated_result(): one job, its exit code and error text. The UI runs it on
//   a worker through PageHost::start_maintenance_job (one job at a time,
//   program-wide; the finish step runs on the UI thread).
// - run_elevated_powershell_wait(): blocks the calling worker, true only for
//   exit code 0; for callers that keep their own worker (the Internet switch).
//
// Both build the PowerShell command line themselves: PowerShell of the system
// folder, -NoProfile -NonInteractive -EncodedCommand. A command longer than
// MAX_INLINE_PARAMETERS travels in a payload file instead (a new file in the
// user's temporary folder, checked by SHA-256 on the elevated side, deleted
// afterwards). Not elevated, the command goes through the elevation prompt
// (Elevation::run_elevated); already elevated, through the hidden launcher.
// A cancel token ends the wait within a second (the elevated process, once
// started, runs on alone); nothing here has a time-out.
//
// Every inserted value goes through ps_quote. The runtime plan and scripts take
// every input as an argument so that they can be built and read anywhere.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/path_fwd.h"
#include "core/diagnostic/runtime_hosts.h"

namespace velmora {

class CancelToken;
class Elevation;
class Environment;
class Launcher;

// ----- Runtime packages ---------------------------------------------------------

enum class VcEndpoint { download_server, short_link };

// One family's installer: where it is (`{arch}` stands for x86 or x64) and its
// silent switches.
struct VcPackage {
    std::string_view label;
    VcEndpoint endpoint;
    std::string_view path;
    std::string_view args;
};

// The families in display order.
inline constexpr std::array<VcPackage, 6> VC_URLS = {{
    {"2005", VcEndpoint::download_server, "/download/8/b/4/8b42259f-5d70-43f4-ac2e-4b208fd8d66a/vcredist_{arch}.EXE",
     "/q /r:n"},
    {"2008", VcEndpoint::download_server, "/download/5/D/8/5D8C65CB-C849-4025-8E95-C3966CAFD8AE/vcredist_{arch}.exe",
     "/qb /norestart"},
    {"2010", VcEndpoint::download_server, "/download/1/6/5/165255E7-1014-4D0A-B094-B6A430A6BFFC/vcredist_{arch}.exe",
     "/passive /norestart"},
    {"2012", VcEndpoint::download_server,
     "/download/1/6/B/16B06F60-3B20-4FF2-B699-5E9B7962F9AE/VSU_4/vcredist_{arch}.exe", "/passive /norestart"},
    {"2013", VcEndpoint::short_link, "/highdpimfc2013{arch}enu", "/passive /norestart"},
    {"2015-2022", VcEndpoint::short_link, "/vc14/vc_redist.{arch}.exe", "/install /passive /norestart"},
}};

// One package of a plan.
struct PlanItem {
    std::string version;  // family label
    std::string arch;     // "x86" or "x64"
    std::string url;
    std::string args;

    // "2015-2022 x64"
    std::string name() const { return version + " " + arch; }
    friend bool operator==(const PlanItem&, const PlanItem&) = default;
};

// A plan that cannot be made; what() is the user's text.
struct RuntimePlanError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The packages for `version` (every family when absent) and `arch` (both that the
// machine allows when absent), families in VC_URLS order, x86 before x64. The
// machine is `architecture`, else PROCESSOR_ARCHITEW6432, else
// PROCESSOR_ARCHITECTURE, else AMD64: an X86 machine allows x86 alone.
// Throws RuntimePlanError: "Version Visual C++ inconnue", or
// "Architecture incompatible : " and the requested architecture.
std::vector<PlanItem> runtime_plan(const std::optional<std::string>& version, const std::optional<std::string>& arch,
                                   const std::optional<std::string>& architecture, const Environment& env,
                                   const RuntimeHosts& hosts = {});

// The installer's file name: the package name with everything but ASCII letters,
// digits and "-" as "_", plus ".exe" ("2015-2022_x64.exe").
std::string runtime_package_file_name(const PlanItem& item);

// 32 random hexadecimal digits, as a GUID without its dashes.
std::string new_guid_hex();
// The folder an installation downloads into and reports in: "Velmora-VC-<guid>"
// inside the Program Files folder, which only administrators can write.
std::filesystem::path runtime_download_dir(const std::filesystem::path& program_files, std::string_view guid_hex);
inline constexpr std::string_view RUNTIME_REPORT_FILE = "report.json";
// "<download dir>/report.json"
std::filesystem::path runtime_report_path(const std::filesystem::path& download_dir);

// The script that creates `download_dir` (exit 1, no report, when it exists or
// cannot be made), then for each package downloads it there, runs it only when
// Authenticode says Valid and the signer's subject has the line
// "O=Microsoft Corporation", and rewrites the report `report_path` (inside
// that folder) after each package. Exits 1 when a package failed, else 3010
// when one asked for a restart, else 0. Paths are UTF-8 text.
std::string runtime_script(const std::vector<PlanItem>& plan, std::string_view download_dir,
                           std::string_view report_path);

// The script that writes EnableLUA (1 for enabled, 0 for disabled) and reads it
// back: exit 0 when it reads back, 2 when it differs, 1 (message on the error
// output) on any failure.
std::string uac_script(bool enabled);

// ----- Elevated runners ---------------------------------------------------------

// Above this many characters of PowerShell parameters a command goes through a
// payload file: the command line of a process holds 32,767 characters.
inline constexpr std::size_t MAX_INLINE_PARAMETERS = 30000;
// How much of a job's error output is kept (code points, from the end).
inline constexpr std::size_t JOB_ERROR_CODE_POINTS = 1800;

// The outcome of one elevated job: the script's exit code when it ran, 1223 when
// the user declined, 1 when the elevated start failed otherwise, -1 when
// PowerShell could not be started at all; `error` is what explains it.
struct JobResult {
    int code = -1;
    std::string error;
    // The wait ended on the cancel token; the result says nothing about the run.
    bool cancelled = false;

    friend bool operator==(const JobResult&, const JobResult&) = default;
};

// What the runners start processes with. Both must outlive every run (a run
// cancelled while the hidden launcher waits leaves that wait to a thread of its
// own, which ends with the process at the latest).
struct ElevatedRunners {
    Elevation& elevation;
    Launcher& launcher;
};

// `raw` trimmed, its last JOB_ERROR_CODE_POINTS code points (never half of one).
std::string job_error_text(std::string_view raw);

// Runs `script` packed (pack_script / unpack_command) with administrator rights
// and waits for its end. `is_admin`: the program is elevated already, so the
// hidden launcher starts PowerShell and its error output is kept; otherwise the
// elevation prompt starts it and only failures to start say anything.
// `max_parameters` is the payload-file threshold (tests lower it).
JobResult elevated_result(const std::string& script, bool is_admin, const ElevatedRunners& runners,
                          const CancelToken& cancel, std::size_t max_parameters = MAX_INLINE_PARAMETERS);

// Runs `script` (not packed) with administrator rights, output discarded, and
// waits: true exactly when it ended with exit code 0. False when it could not
// run, was declined, or the token ended the wait.
bool run_elevated_powershell_wait(const std::string& script, bool is_admin, const ElevatedRunners& runners,
                                  const CancelToken& cancel, std::size_t max_parameters = MAX_INLINE_PARAMETERS);

}  // namespace velmora
