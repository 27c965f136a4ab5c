/*
 * Builds the adapter lists and PowerShell scripts behind an Internet switch that takes physical
 * network adapters down and brings them back. Detection output is parsed into AdapterState values.
 * active_adapter_names picks which of them a cut acts on, and adapters_to_store merges those with
 * names left down by an earlier cut. PowerShellAdapterControl runs the detection script hidden
 * through the Launcher and passes the disable or enable script to the elevated runner, whose bool
 * becomes the result. The Linux helpers only classify one sysfs entry and build an nmcli command
 * line.
 */
#include "core/metrics/adapters.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/app/cancel.h"
#include "core/app/launcher.h"
#include "core/app/powershell.h"
#include "core/app/text_util.h"

namespace velmora::metrics {

namespace {

// Every list here keeps insertion order; this linear check is what drops duplicates.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Where netsh is taken from, and the guard that keeps it away from names it would
// split: Windows PowerShell hands a native argument holding `"` over unescaped.
constexpr const char* SCRIPT_PREAMBLE =
    "$ErrorActionPreference = 'SilentlyContinue'\n"
    "$netsh = Join-Path ([Environment]::SystemDirectory) 'netsh.exe'\n";

// `Get-NetAdapter -Name` reads wildcards ("LAN [2]", "*"): adapters are picked by
// exact name instead.
constexpr const char* BY_NAME = "Get-NetAdapter -IncludeHidden | Where-Object { $_.Name -eq $n }";

// `admin` goes into the script text as is; the callers here pass only "disabled" or "enabled".
std::string netsh_line(const char* admin) {
    return std::string("    if (-not $n.Contains('\"')) { & $netsh interface set interface \"name=$n\" admin=") +
           admin + " | Out-Null }\n";
}

}  // namespace

std::vector<std::string> active_adapter_names(const std::vector<AdapterState>& adapters) {
    std::vector<std::string> names;
    for (const AdapterState& adapter : adapters) {
        // Names are compared after trimming, so " LAN " and "LAN" count once.
        const std::string name = trimmed(adapter.name);
        if (!adapter.up || name.empty()) continue;
        // Matched through lower_ascii, so "Bluetooth" is found in any case and anywhere in the
        // name.
        if (lower_ascii(name).find("bluetooth") != std::string::npos) continue;
        if (!contains(names, name)) names.push_back(name);
    }
    return names;
}

std::vector<std::string> active_adapter_names(const std::optional<std::vector<AdapterState>>& adapters) {
    return adapters ? active_adapter_names(*adapters) : std::vector<std::string>{};
}

std::vector<std::string> stored_adapter_names(const Json& value) {
    std::vector<std::string> names;
    if (!value.is_array()) return names;
    // Numbers, nulls and other non-strings are skipped one by one rather than emptying the whole
    // list.
    for (const Json& item : value) {
        if (!item.is_string()) continue;
        std::string name = item.get<std::string>();
        if (!name.empty() && !contains(names, name)) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::string> adapters_to_store(const std::vector<std::string>& cutting,
                                           const std::vector<std::string>& stored,
                                           const std::vector<AdapterState>& detected) {
    std::vector<std::string> names;
    for (const std::string& name : cutting) {
        if (!contains(names, name)) names.push_back(name);
    }
    for (const std::string& name : stored) {
        if (contains(names, name)) continue;
        // A stored name survives only while detection still sees an adapter of that name that is
        // down. Stored {LAN, WiFi} with LAN down and WiFi up, while cutting {Eth}, gives {Eth,
        // LAN}. A name detection no longer lists is dropped.
        const bool still_off = std::any_of(detected.begin(), detected.end(), [&](const AdapterState& adapter) {
            return trimmed(adapter.name) == name && !adapter.up;
        });
        if (still_off) names.push_back(name);
    }
    return names;
}

std::string adapter_detection_script() {
    // UTF-8 output lets non-ASCII adapter names read back intact. Only Name and Status are kept,
    // compressed onto one line.
    return "$ErrorActionPreference = 'SilentlyContinue'\n"
           "[Console]::OutputEncoding = [System.Text.Encoding]::UTF8\n"
           "$list = @(Get-NetAdapter -Physical -ErrorAction SilentlyContinue | ForEach-Object {\n"
           "    [pscustomobject]@{ Name = [string]$_.Name; Status = [string]$_.Status } })\n"
           "ConvertTo-Json -InputObject $list -Compress\n";
}

std::optional<std::vector<AdapterState>> parse_adapter_detection(std::string_view output) {
    std::string text = trimmed(output);
    // Strips the three-byte prefix when the output starts with it, so parsing begins at the JSON
    // itself.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // The non-throwing parse: bad text gives a discarded value instead of an exception.
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    // A single object is wrapped, so one adapter and many take the same path.
    Json items = parsed.is_object() ? Json::array({parsed}) : parsed;
    if (!items.is_array()) return std::nullopt;
    std::vector<AdapterState> adapters;
    for (const Json& item : items) {
        if (!item.is_object()) continue;
        const auto name = item.find("Name");
        const auto status = item.find("Status");
        // Entries lacking a string Name or Status are skipped. An empty array gives an empty list,
        // which differs from none.
        if (name == item.end() || !name->is_string() || status == item.end() || !status->is_string()) continue;
        const std::string adapter_name = trimmed(name->get<std::string>());
        if (adapter_name.empty()) continue;
        // Only a status of exactly "up", after trimming and lowering, counts as up.
        adapters.push_back({adapter_name, lower_ascii(trimmed(status->get<std::string>())) == "up"});
    }
    return adapters;
}

// Joined with commas and no spaces; no names gives "@()".
std::string ps_name_list(const std::vector<std::string>& names) {
    std::string list = "@(";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) list += ",";
        list += ps_quote(names[i]);
    }
    return list + ")";
}

std::string disable_adapters_script(const std::vector<std::string>& names) {
    std::string script = SCRIPT_PREAMBLE;
    script += "$names = " + ps_name_list(names) + "\n";
    script += "foreach ($n in $names) {\n";
    // Each name is cut first through netsh and then through the cmdlet. Errors from both are
    // silenced, so success is judged only by the polling loop that follows.
    script += netsh_line("disabled");
    script += std::string("    ") + BY_NAME + " | Disable-NetAdapter -Confirm:$false -ErrorAction SilentlyContinue\n";
    script += "}\n";
    // Up to 3 s for every one of them to leave "Up".
    script +=
        "$up = @()\n"
        "for ($i = 0; $i -lt 12; $i++) {\n"
        "    $up = @(foreach ($n in $names) {\n"
        "        Get-NetAdapter -IncludeHidden | Where-Object { $_.Name -eq $n -and $_.Status -eq 'Up' } })\n"
        "    if ($up.Count -eq 0) { break }\n"
        "    Start-Sleep -Milliseconds 250\n"
        "}\n";
    // One stayed up: nothing stays half cut.
    script +=
        "if ($up.Count -gt 0) {\n"
        "    foreach ($n in $names) {\n    ";
    // The rollback re-enables every named adapter, not only the ones still up. Its exit code is
    // non-zero, so the runner reports false.
    script += netsh_line("enabled");
    script +=
        std::string("        ") + BY_NAME + " | Enable-NetAdapter -Confirm:$false -ErrorAction SilentlyContinue\n";
    // Reached only when none is still Up; it pauses 450 ms, then exits 0.
    script +=
        "    }\n"
        "    exit " +
        std::to_string(DISABLE_ROLLED_BACK_CODE) +
        "\n"
        "}\n"
        "Start-Sleep -Milliseconds 450\n"
        "exit 0\n";
    return script;
}

std::string enable_adapters_script(const std::vector<std::string>& names) {
    std::string script = SCRIPT_PREAMBLE;
    script += "$names = " + ps_name_list(names) + "\n";
    script += "$enabled = 0\n";
    script += "foreach ($n in $names) {\n";
    script += netsh_line("enabled");
    script += std::string("    $adapters = @(") + BY_NAME + ")\n";
    // -ErrorAction Stop turns a failed enable into a caught exception, so $enabled counts only
    // cmdlet successes; the netsh line is never counted.
    script +=
        "    foreach ($a in $adapters) {\n"
        "        try { $a | Enable-NetAdapter -Confirm:$false -ErrorAction Stop; $enabled++ } catch {}\n"
        "    }\n"
        "}\n"
        "if ($enabled -eq 0) { exit " +
        std::to_string(ENABLE_NOTHING_ENABLED_CODE) +
        " }\n"
        "Start-Sleep -Milliseconds 700\n"
        "exit 0\n";
    return script;
}

PowerShellAdapterControl::PowerShellAdapterControl(Launcher& launcher_in, std::optional<std::string> powershell_in,
                                                   ElevatedScriptRunner run_in)
    : launcher(launcher_in), powershell(std::move(powershell_in)), run(std::move(run_in)) {}

std::optional<std::vector<AdapterState>> PowerShellAdapterControl::detect(const CancelToken& cancel) {
    // No PowerShell, or a token already cancelled, gives none without launching anything.
    if (!powershell || cancel.cancelled()) return std::nullopt;
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::discard;
    options.timeout = ADAPTER_DETECTION_TIMEOUT;
    // The launcher gets the token and the 20 s limit. When it throws for either, the catch below
    // turns that into none.
    options.cancel = cancel;
    try {
        const RunResult result = launcher.run_hidden(
            {*powershell, "-NoProfile", "-NonInteractive", "-Command", adapter_detection_script()}, options);
        // A non-zero exit gives none rather than an empty list, so a failed detection stays
        // distinct from finding no adapters.
        if (result.exit_code != 0) return std::nullopt;
        return parse_adapter_detection(result.out);
    } catch (const std::exception&) {
        // Not started, timed out or cancelled: nothing detected.
        return std::nullopt;
    }
}

bool PowerShellAdapterControl::disable(const std::vector<std::string>& names, const CancelToken& cancel) {
    // An empty list or an empty runner gives false without running any script.
    return !names.empty() && run && run(disable_adapters_script(names), cancel);
}

bool PowerShellAdapterControl::enable(const std::vector<std::string>& names, const CancelToken& cancel) {
    return !names.empty() && run && run(enable_adapters_script(names), cancel);
}

std::optional<AdapterState> sysfs_adapter(std::string_view name, bool has_device, std::string_view operstate,
                                          std::string_view uevent) {
    // An entry without a device link, or with a blank name, is not treated as an adapter.
    if (!has_device || trimmed(name).empty()) return std::nullopt;
    bool bluetooth = false;
    for_each_line(uevent, [&](std::string_view line) {
        // Every uevent line is checked, each trimmed and lowered before the exact comparison.
        if (lower_ascii(trimmed(line)) == "devtype=bluetooth") bluetooth = true;
    });
    if (bluetooth) return std::nullopt;
    // Unlike parse_adapter_detection, the name is kept untrimmed.
    return AdapterState{std::string(name), lower_ascii(trimmed(operstate)) == "up"};
}

std::vector<std::string> nmcli_command(const std::string& nmcli, bool connect, const std::string& name) {
    return {nmcli, "device", connect ? "connect" : "disconnect", name};
}

}  // namespace velmora::metrics
