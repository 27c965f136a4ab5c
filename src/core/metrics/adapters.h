#pragma once

// The network adapters behind the home page's Internet switch: what is there and
// up, and the scripts that take them down and bring them back.
//
// Detection lists every physical adapter with its state; the switch keeps those
// that are up and not Bluetooth (active_adapter_names). On Windows detection is a
// hidden `Get-NetAdapter -Physical` printing JSON, and switching is an elevated
// script; on Linux (src/os/adapter_control_linux.cpp) detection reads
// /sys/class/net and switching asks NetworkManager.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/json_fwd.h"

namespace velmora {
class CancelToken;
class Elevation;
class Launcher;
}  // namespace velmora

namespace velmora::metrics {

// One physical adapter as detection saw it.
struct AdapterState {
    std::string name;
    bool up = false;

    friend bool operator==(const AdapterState&, const AdapterState&) = default;
};

// Exit codes of the switching scripts.
inline constexpr int ENABLE_NOTHING_ENABLED_CODE = 3;
inline constexpr int DISABLE_ROLLED_BACK_CODE = 4;
// Seconds a detection may take before it counts as a failure.
inline constexpr double ADAPTER_DETECTION_TIMEOUT = 20;

// Switches the adapters of this machine. detect() may block for seconds and the
// switching calls until the user answered the elevation prompt: call them on a
// worker. Each returns early (as a failure) once `cancel` is set.
class AdapterControl {
public:
    virtual ~AdapterControl() = default;
    // Whether this machine can switch adapters at all.
    virtual bool can_switch() const = 0;
    // Every physical adapter and whether it is up; none when detection failed.
    virtual std::optional<std::vector<AdapterState>> detect(const CancelToken& cancel) = 0;
    // Takes `names` down; true only when all went down (a partial cut is undone).
    virtual bool disable(const std::vector<std::string>& names, const CancelToken& cancel) = 0;
    // Brings `names` back; true when at least one came back.
    virtual bool enable(const std::vector<std::string>& names, const CancelToken& cancel) = 0;
};

// The names the switch acts on: adapters that are up and whose name does not
// contain "Bluetooth" (any case), trimmed, non-empty, once each, in order.
std::vector<std::string> active_adapter_names(const std::vector<AdapterState>& adapters);
// Shorthand: a failed detection has no active adapter.
std::vector<std::string> active_adapter_names(const std::optional<std::vector<AdapterState>>& adapters);

// The adapter list read back from the settings file, which anyone may have
// edited: its non-empty strings, once each; anything else gives an empty list.
std::vector<std::string> stored_adapter_names(const Json& value);

// What a cut stores: the adapters it takes down, then the names stored by an
// earlier cut that are still there and not up (still off from that cut), so
// that reconnecting brings those back too.
std::vector<std::string> adapters_to_store(const std::vector<std::string>& cutting,
                                           const std::vector<std::string>& stored,
                                           const std::vector<AdapterState>& detected);

// ----- Windows PowerShell -------------------------------------------------------

// Prints every physical adapter's Name and Status as one JSON array.
std::string adapter_detection_script();
// What the detection prints, read back: an array of objects or one object with a
// string "Name" and "Status" ("Up" in any case is up). Garbage gives none.
std::optional<std::vector<AdapterState>> parse_adapter_detection(std::string_view output);

// `names` as a PowerShell array subexpression of quoted literals: @('a','b').
std::string ps_name_list(const std::vector<std::string>& names);
// Disables every named adapter (netsh, then Disable-NetAdapter), waits up to 3 s
// for them all to leave "Up"; if one stays up it re-enables them all and exits
// 4, else it waits 450 ms and exits 0.
std::string disable_adapters_script(const std::vector<std::string>& names);
// Enables every named adapter; exits 3 when none could be enabled, else waits
// 700 ms and exits 0.
std::string enable_adapters_script(const std::vector<std::string>& names);

// Runs a script with administrator rights and waits; true only for exit code 0.
using ElevatedScriptRunner = std::function<bool(const std::string& script, const CancelToken& cancel)>;

// Detection through the hidden launcher and switching through the elevated
// runner: Windows, and any system where PowerShell is what knows the adapters.
class PowerShellAdapterControl : public AdapterControl {
public:
    // `powershell`: the PowerShell program (none: detection finds nothing).
    PowerShellAdapterControl(Launcher& launcher, std::optional<std::string> powershell, ElevatedScriptRunner run);
    bool can_switch() const override { return true; }
    std::optional<std::vector<AdapterState>> detect(const CancelToken& cancel) override;
    bool disable(const std::vector<std::string>& names, const CancelToken& cancel) override;
    bool enable(const std::vector<std::string>& names, const CancelToken& cancel) override;

private:
    Launcher& launcher;
    std::optional<std::string> powershell;
    ElevatedScriptRunner run;
};

// ----- Linux ----------------------------------------------------------------------

// One /sys/class/net entry: none unless it is a physical adapter (it has a
// `device` link) and not Bluetooth (its uevent says DEVTYPE=bluetooth); up when
// its operstate is "up".
std::optional<AdapterState> sysfs_adapter(std::string_view name, bool has_device, std::string_view operstate,
                                          std::string_view uevent);
// `nmcli device disconnect|connect <name>`.
std::vector<std::string> nmcli_command(const std::string& nmcli, bool connect, const std::string& name);

}  // namespace velmora::metrics
