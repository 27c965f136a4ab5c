/*
 * Plans the Visual C++ redistributable downloads, writes the PowerShell scripts that install them
 * or switch UAC, and runs such a script elevated. runtime_plan picks families and architectures
 * and builds each URL from RuntimeHosts. runtime_script turns the plan into a script that
 * downloads into a new folder, checks each signature, runs each installer and rewrites a JSON
 * report after every package. run_script encodes the command, moving the script into a payload
 * file when the command line would exceed its limit, then runs PowerShell hidden when already
 * admin or through the elevation prompt otherwise, and maps every outcome to a JobResult.
 */
#include "core/diagnostic/velmora_windows.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include "core/app/cancel.h"
#include "core/app/crypto.h"
#include "core/app/elevation.h"
#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "core/app/powershell.h"
#include "core/app/text_util.h"

namespace velmora {

namespace {

constexpr char HEX_DIGITS[] = "0123456789abcdef";

// ASCII-only upper-casing, so the comparison with "X86" does not depend on the locale.
std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The first non-empty value of the argument, PROCESSOR_ARCHITEW6432 and PROCESSOR_ARCHITECTURE
// wins, upper-cased; with no argument, the first variable unset and the second "x86", the result
// is "X86". If all are missing or empty, "AMD64" is assumed, which offers both architectures.
std::string machine_architecture(const std::optional<std::string>& architecture, const Environment& env) {
    for (const auto& candidate : {architecture, env.get("PROCESSOR_ARCHITEW6432"), env.get("PROCESSOR_ARCHITECTURE")}) {
        if (candidate && !candidate->empty()) return upper_ascii(*candidate);
    }
    return "AMD64";
}

// Exact match on the label; nullptr lets runtime_plan report an unknown version.
const VcPackage* find_package(std::string_view label) {
    for (const VcPackage& package : VC_URLS) {
        if (package.label == label) return &package;
    }
    return nullptr;
}

// Each package path is appended directly to the host, so trailing slashes go first; a host ending
// in "//" loses both.
std::string host_without_slash(std::string host) {
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host;
}

// ----- Running PowerShell -------------------------------------------------------

// A command that could not be started; becomes code -1.
struct NotStarted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The payload file of one run: deleted at the end of the run, except when the
// wait was cancelled, since the elevated side may still be about to read it.
class PayloadFile {
public:
    PayloadFile() = default;
    explicit PayloadFile(std::filesystem::path file) : path(std::move(file)) {}
    // The source is left with an empty path, so only the new owner deletes the file.
    PayloadFile(PayloadFile&& other) noexcept
        : path(std::exchange(other.path, {})), kept(std::exchange(other.kept, false)) {}
    // Swapping hands the old path to `other`, whose destructor then deletes it unless kept, so
    // assigning over a live payload still removes the earlier file.
    PayloadFile& operator=(PayloadFile&& other) noexcept {
        std::swap(path, other.path);
        std::swap(kept, other.kept);
        return *this;
    }
    PayloadFile(const PayloadFile&) = delete;
    PayloadFile& operator=(const PayloadFile&) = delete;
    ~PayloadFile() {
        if (path.empty() || kept) return;
        // The error_code overload swallows removal errors, so destruction never throws.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    void keep() { kept = true; }

private:
    std::filesystem::path path;
    bool kept = false;
};

// PowerShell's switches before the encoded command, for both ways of starting it.
constexpr std::array<std::string_view, 3> POWERSHELL_SWITCHES = {"-NoProfile", "-NonInteractive", "-EncodedCommand"};

// The encoded command and, when one was needed, the payload file it refers to; moving the struct
// moves ownership of the file.
struct PreparedCommand {
    std::string encoded;
    PayloadFile payload;

    // As one command-line text (what the elevation prompt takes).
    std::string parameters() const {
        std::string text;
        // Each switch is followed by a space, giving "-NoProfile -NonInteractive -EncodedCommand
        // <encoded>".
        for (std::string_view flag : POWERSHELL_SWITCHES) text += std::string(flag) + " ";
        return text + encoded;
    }
    // As an argument list after `program` (what the launcher takes).
    std::vector<std::string> arguments(const std::string& program) const {
        // The program comes first because the launcher takes a full argument vector.
        std::vector<std::string> args = {program};
        for (std::string_view flag : POWERSHELL_SWITCHES) args.emplace_back(flag);
        args.push_back(encoded);
        return args;
    }
};

// The command that runs `script` (`pack`: through unpack_command), moved into a
// payload file when its parameters would be longer than `limit`.
PreparedCommand prepare_command(const std::string& script, bool pack, Elevation& elevation, std::size_t limit) {
    PreparedCommand prepared;
    prepared.encoded = encode_command(pack ? unpack_command(pack_script(script)) : script);
    // The length checked is the whole parameter text, switches included, so `limit` bounds exactly
    // what the elevation prompt receives.
    if (prepared.parameters().size() <= limit) return prepared;

    // A random 32-hex-digit name in the user's temp folder; a failure text from create_new_file
    // becomes NotStarted, which run_script turns into code -1.
    const std::filesystem::path file = elevation.user_temp_dir() / ("velmora-" + new_guid_hex() + ".ps1");
    if (auto failure = elevation.create_new_file(file, script)) {
        throw NotStarted("cannot write the payload file " + path_to_utf8(file) + ": " + *failure);
    }
    prepared.payload = PayloadFile(file);
    // The file holds the unpacked script, and the short command built by payload_file_command gets
    // its path and the script's SHA-256 hex.
    prepared.encoded = encode_command(payload_file_command(path_to_utf8(file), sha256_hex(script)));
    return prepared;
}

// The hidden launcher's run, waited for until it ends or `cancel` is set. The
// run itself cannot be interrupted, so it has a thread of its own that shares
// only what it writes; a cancelled wait leaves that thread to end with the run.
JobResult run_hidden_until_cancelled(Launcher& launcher, std::vector<std::string> args, LaunchOptions options,
                                     const CancelToken& cancel) {
    // The state is shared by the waiter, the cancel callback and the worker; shared_ptr keeps it
    // alive for whichever ends last, including a detached thread still running after a cancelled
    // wait returned.
    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
        bool done = false;
        bool cancelled = false;
        JobResult result;
    };
    auto shared = std::make_shared<Shared>();
    // Lock order: the token's lock, then shared->lock (never the reverse).
    auto wake = cancel.on_cancel([shared] {
        std::lock_guard guard(shared->lock);
        shared->cancelled = true;
        shared->changed.notify_all();
    });
    try {
        // `launcher` is captured by reference, so it must outlive any run a cancelled wait left
        // behind; args are moved and options copied into the thread.
        std::thread([shared, &launcher, args = std::move(args), options] {
            JobResult result;
            try {
                RunResult run = launcher.run_hidden(args, options);
                result.code = run.exit_code;
                result.error = std::move(run.err);
            } catch (const std::exception& e) {
                result.code = -1;
                result.error = e.what();
            }
            std::lock_guard guard(shared->lock);
            shared->result = std::move(result);
            shared->done = true;
            shared->changed.notify_all();
        }).detach();
    } catch (const std::system_error& e) {
        return {-1, e.what(), false};
    }
    std::unique_lock guard(shared->lock);
    // The predicate covers spurious wakeups and a finish or cancel signalled before the wait
    // began.
    shared->changed.wait(guard, [&] { return shared->done || shared->cancelled; });
    // When both flags are set, `done` wins and the real result is returned.
    if (!shared->done) return {-1, {}, true};
    return shared->result;
}

// Starts PowerShell of the system folder with `parameters`, elevated.
JobResult run_powershell(const PreparedCommand& command, bool is_admin, bool keep_errors,
                         const ElevatedRunners& runners, const CancelToken& cancel) {
    // Only the PowerShell of the system folder is used; without it, NotStarted ends the run with
    // code -1.
    const auto powershell = runners.elevation.system_powershell();
    if (!powershell) throw NotStarted("Windows PowerShell is not in the system folder");
    // An administrator needs no prompt: the launcher runs it hidden, standard output is dropped
    // and standard error is kept only when keep_errors.
    if (is_admin) {
        LaunchOptions options;
        options.stdout_mode = StreamMode::discard;
        options.stderr_mode = keep_errors ? StreamMode::capture : StreamMode::discard;
        return run_hidden_until_cancelled(runners.launcher, command.arguments(*powershell), options, cancel);
    }
    const ElevatedExit exit = runners.elevation.run_elevated(*powershell, command.parameters(), cancel);
    // declined keeps ELEVATION_DECLINED_CODE so callers can tell a refusal from a failure, failed
    // becomes code 1, and cancelled is -1 with the flag set.
    switch (exit.kind) {
        case ElevatedExit::Kind::ended:
            return {exit.code, {}, false};
        case ElevatedExit::Kind::declined:
            return {ELEVATION_DECLINED_CODE, exit.error, false};
        case ElevatedExit::Kind::failed:
            return {1, exit.error, false};
        case ElevatedExit::Kind::cancelled:
            return {-1, {}, true};
    }
    // Reached only for a kind value outside the enumerators.
    return {1, exit.error, false};
}

JobResult run_script(const std::string& script, bool pack, bool keep_errors, bool is_admin,
                     const ElevatedRunners& runners, const CancelToken& cancel, std::size_t limit) {
    // A token cancelled already stops the run before any payload file is written.
    if (cancel.cancelled()) return {-1, {}, true};
    try {
        PreparedCommand command = prepare_command(script, pack, runners.elevation, limit);
        JobResult result = run_powershell(command, is_admin, keep_errors, runners, cancel);
        // keep() must run while `command` is still alive, since its payload is deleted when this
        // scope ends.
        if (result.cancelled) command.payload.keep();
        result.error = job_error_text(result.error);
        return result;
    } catch (const std::exception& e) {
        // Preparation failures, including NotStarted, become code -1 with the trimmed message and
        // no cancel flag.
        return {-1, job_error_text(e.what()), false};
    }
}

}  // namespace

// ----- Plan and scripts -------------------------------------------------------------

std::vector<PlanItem> runtime_plan(const std::optional<std::string>& version, const std::optional<std::string>& arch,
                                   const std::optional<std::string>& architecture, const Environment& env,
                                   const RuntimeHosts& hosts) {
    // An x86 machine is offered only x86 packages; any other or unknown machine gets x86 and x64.
    const bool x86_machine = machine_architecture(architecture, env) == "X86";
    std::vector<std::string> archs =
        x86_machine ? std::vector<std::string>{"x86"} : std::vector<std::string>{"x86", "x64"};
    // A requested arch must be among those; "x64" on an x86 machine throws RuntimePlanError, while
    // on AMD64 it narrows archs to {"x64"}.
    if (arch) {
        if (std::find(archs.begin(), archs.end(), *arch) == archs.end()) {
            throw RuntimePlanError("Architecture incompatible : " + *arch);
        }
        archs = {*arch};
    }
    std::vector<const VcPackage*> families;
    // A version must equal a package label exactly; none means every family of VC_URLS.
    if (version) {
        const VcPackage* package = find_package(*version);
        if (!package) throw RuntimePlanError("Version Visual C++ inconnue");
        families.push_back(package);
    } else {
        for (const VcPackage& package : VC_URLS) families.push_back(&package);
    }
    std::vector<PlanItem> plan;
    // Families are the outer loop and architectures the inner one, so one family on AMD64 yields
    // its x86 item, then its x64 item, each with "{arch}" in the path replaced by that arch.
    for (const VcPackage* package : families) {
        const std::string host = host_without_slash(
            package->endpoint == VcEndpoint::download_server ? hosts.download_server : hosts.short_link);
        for (const std::string& each : archs) {
            plan.push_back({std::string(package->label), each,
                            host + replace_all(std::string(package->path), "{arch}", each),
                            std::string(package->args)});
        }
    }
    return plan;
}

std::string runtime_package_file_name(const PlanItem& item) {
    std::string name;
    // Each non-ASCII character becomes one "_" through its lead byte; a name such as "Ré 2010"
    // gives "R__2010.exe".
    for (char c : item.name()) {
        // One "_" per character: the continuation bytes of UTF-8 add none.
        if (utf8_continuation(c)) continue;
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        name.push_back(kept ? c : '_');
    }
    return name + ".exe";
}

// Four 32-bit draws, each written as eight hex digits low nibble first, make 32 characters, with
// no hyphens.
std::string new_guid_hex() {
    std::random_device source;
    std::string hex;
    while (hex.size() < 32) {
        std::uint32_t bits = source();
        for (int i = 0; i < 8; ++i, bits >>= 4) hex.push_back(HEX_DIGITS[bits & 15]);
    }
    return hex;
}

// The guid makes a new folder name per run, which the script requires to be absent.
std::filesystem::path runtime_download_dir(const std::filesystem::path& program_files, std::string_view guid_hex) {
    return program_files / ("Velmora-VC-" + std::string(guid_hex));
}

std::filesystem::path runtime_report_path(const std::filesystem::path& download_dir) {
    return download_dir / std::string(RUNTIME_REPORT_FILE);
}

// The script's exit code is 1 when the folder exists or cannot be made or any package or report
// write failed, 3010 when an installer asked for a restart and nothing failed, and 0 otherwise.
std::string runtime_script(const std::vector<PlanItem>& plan, std::string_view download_dir,
                           std::string_view report_path) {
    std::string records;
    for (const PlanItem& item : plan) {
        if (!records.empty()) records += ",\n";
        // Every value enters the script text through ps_quote.
        records += "    [pscustomobject]@{ Name = " + ps_quote(item.name()) +
                   "; File = " + ps_quote(runtime_package_file_name(item)) + "; Url = " + ps_quote(item.url) +
                   "; Args = " + ps_quote(item.args) + " }";
    }
    std::string script;
    script += "$ErrorActionPreference = 'Stop'\n";
    // Invoke-WebRequest's progress display slows a download many times over.
    script += "$ProgressPreference = 'SilentlyContinue'\n";
    // TLS 1.2, and 1.3 where this .NET knows it; the system's certificate checks stay as they are.
    script += "$protocols = [Net.SecurityProtocolType]::Tls12\n";
    script += "if ([Enum]::GetNames([Net.SecurityProtocolType]) -contains 'Tls13') {\n";
    script += "    $protocols = $protocols -bor [Net.SecurityProtocolType]::Tls13\n";
    script += "}\n";
    script += "[Net.ServicePointManager]::SecurityProtocol = $protocols\n";
    script += "[Net.ServicePointManager]::ServerCertificateValidationCallback = $null\n";
    script += "$packages = @(\n" + records + "\n)\n";
    script += "$folder = " + ps_quote(download_dir) + "\n";
    script += "$report = " + ps_quote(report_path) + "\n";
    script += "$results = New-Object System.Collections.ArrayList\n";
    script += "$failed = $false\n";
    script += "$restart = $false\n";
    // A fresh folder only administrators can write: nothing can be planted in it
    // between the download, the signature check and the run.
    script += "try {\n";
    // An existing folder stops the run with code 1 before any download, so the script only ever
    // uses a folder it created itself.
    script += "    if (Test-Path -LiteralPath $folder) { exit 1 }\n";
    script += "    [void][IO.Directory]::CreateDirectory($folder)\n";
    script += "} catch {\n";
    script += "    [Console]::Error.WriteLine($_.Exception.Message)\n";
    script += "    exit 1\n";
    script += "}\n";
    script += "foreach ($package in $packages) {\n";
    // Each row starts as error with no code, so a package that throws before its installer runs is
    // reported with only its message.
    script += "    $row = [ordered]@{ name = $package.Name; status = 'error'; code = $null; message = '' }\n";
    script += "    try {\n";
    script += "        $file = [IO.Path]::Combine($folder, $package.File)\n";
    script += "        Invoke-WebRequest -Uri $package.Url -OutFile $file -UseBasicParsing -TimeoutSec 120\n";
    script += "        $signature = Get-AuthenticodeSignature -LiteralPath $file\n";
    // The signer's subject, one relative distinguished name per line.
    script += "        $names = @()\n";
    script += "        if ($signature.SignerCertificate) {\n";
    script += "            $names = $signature.SignerCertificate.SubjectName.Format($true) -split '\\r?\\n'\n";
    script += "        }\n";
    // -ccontains compares case-sensitively, so the subject must contain exactly that line; any
    // status other than Valid also refuses the file before it runs.
    script += "        if ($signature.Status -ne 'Valid' -or -not ($names -ccontains 'O=Microsoft Corporation')) {\n";
    script += "            throw 'Signature Microsoft valide absente. Installation refusee.'\n";
    script += "        }\n";
    script +=
        "        $process = Start-Process -FilePath $file -ArgumentList $package.Args -WindowStyle Hidden -Wait "
        "-PassThru\n";
    script += "        $code = $process.ExitCode\n";
    script += "        $row.code = $code\n";
    // Only 0, 3010 and the two codes mapped to already_present are kept; any other code is thrown
    // and recorded as error, with the code left in the row.
    script += "        if ($code -eq 0) {\n";
    script += "            $row.status = 'installed'\n";
    script += "        } elseif ($code -eq 3010) {\n";
    script += "            $row.status = 'restart_required'\n";
    script += "            $restart = $true\n";
    script += "        } elseif ($code -eq 1638 -or $code -eq -2147023258) {\n";
    script += "            $row.status = 'already_present'\n";
    script += "        } else {\n";
    script += "            throw ('Installation terminee avec le code ' + $code)\n";
    script += "        }\n";
    script += "    } catch {\n";
    script += "        $failed = $true\n";
    script += "        $row.message = $_.Exception.Message\n";
    script += "    }\n";
    script += "    [void]$results.Add([pscustomobject]$row)\n";
    script += "    try {\n";
    // The whole report is rewritten after every package, so a run that stops midway leaves the
    // rows finished so far.
    script += "        $json = ConvertTo-Json -InputObject @($results) -Depth 4\n";
    script += "        [IO.File]::WriteAllText($report, $json, (New-Object Text.UTF8Encoding($true)))\n";
    script += "    } catch {\n";
    script += "        $failed = $true\n";
    script += "        [Console]::Error.WriteLine($_.Exception.Message)\n";
    script += "    }\n";
    script += "}\n";
    // A failure outranks a restart request.
    script += "if ($failed) { exit 1 }\n";
    script += "if ($restart) { exit 3010 }\n";
    script += "exit 0\n";
    return script;
}

// Writes EnableLUA as a DWORD and reads it back: exit 0 when it matches, 2 when it differs, 1 when
// any step throws, with the message on standard error.
std::string uac_script(bool enabled) {
    const std::string value = enabled ? "1" : "0";
    std::string script;
    script += "$ErrorActionPreference = 'Stop'\n";
    script += "try {\n";
    script += "    $key = 'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System'\n";
    script += "    Set-ItemProperty -LiteralPath $key -Name 'EnableLUA' -Value " + value + " -Type DWord\n";
    script += "    $read = Get-ItemPropertyValue -LiteralPath $key -Name 'EnableLUA'\n";
    script += "    if ($read -ne " + value + ") { exit 2 }\n";
    script += "    exit 0\n";
    script += "} catch {\n";
    script += "    [Console]::Error.WriteLine($_.Exception.Message)\n";
    script += "    exit 1\n";
    script += "}\n";
    return script;
}

// ----- Runners ---------------------------------------------------------------------

std::string job_error_text(std::string_view raw) {
    return utf8_suffix(trimmed(raw), JOB_ERROR_CODE_POINTS);
}

JobResult elevated_result(const std::string& script, bool is_admin, const ElevatedRunners& runners,
                          const CancelToken& cancel, std::size_t max_parameters) {
    // Packed script with standard error kept: the full JobResult, for callers that show the code
    // and the error.
    return run_script(script, true, true, is_admin, runners, cancel, max_parameters);
}

bool run_elevated_powershell_wait(const std::string& script, bool is_admin, const ElevatedRunners& runners,
                                  const CancelToken& cancel, std::size_t max_parameters) {
    // Unpacked script with errors discarded; only a finished run ending 0 counts, so declined,
    // failed and cancelled runs all give false.
    const JobResult result = run_script(script, false, false, is_admin, runners, cancel, max_parameters);
    return !result.cancelled && result.code == 0;
}

}  // namespace velmora
