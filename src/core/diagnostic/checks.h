#pragma once

// The diagnostic checks: DirectX, the Visual C++ runtime families and the
// stored UAC setting, each turned into one row of the diagnostic page. They
// only read the registry they are given; `lang` picks the texts.

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/registry/registry.h"

namespace velmora {

// ----- Tables ----------------------------------------------------------------

struct VcRuntimeItem {
    std::string_view label;        // "2005" ... "2015-2022"
    std::string_view key_version;  // the version in the registry path, "8.0" ... "14.0"
};

// The runtime families, in display order.
inline constexpr std::array<VcRuntimeItem, 6> VC_RUNTIME_ITEMS = {{
    {"2005", "8.0"},
    {"2008", "9.0"},
    {"2010", "10.0"},
    {"2012", "11.0"},
    {"2013", "12.0"},
    {"2015-2022", "14.0"},
}};

// Both architectures of every family, in row order.
inline constexpr std::array<std::string_view, 2> VC_RUNTIME_ARCHS = {"x86", "x64"};

// The current version of a family: one for both architectures (`both`), or one
// per architecture. 2015-2022 has no entry, so no target.
struct VcRuntimeTarget {
    std::string_view label;
    std::string_view both;
    std::string_view x86;
    std::string_view x64;
};

inline constexpr std::array<VcRuntimeTarget, 5> VC_RUNTIME_TARGETS = {{
    {"2005", "", "8.0.61001", "8.0.61000"},
    {"2008", "9.0.30729.5677", "", ""},
    {"2010", "10.0.40219", "", ""},
    {"2012", "11.0.61030.0", "", ""},
    {"2013", "12.0.40664.0", "", ""},
}};

// Where the DirectX row's action leads, and the label the browser call gets.
inline constexpr const char* DIRECTX_DOWNLOAD_URL = "https://www.microsoft.com/en-us/download/details.aspx?id=35";
inline constexpr const char* DIRECTX_DOWNLOAD_LABEL = "DirectX";

inline constexpr const char* DIRECTX_KEY = "SOFTWARE\\Microsoft\\DirectX";
inline constexpr const char* UAC_POLICY_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
inline constexpr std::array<std::string_view, 2> UNINSTALL_PATHS = {
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
};

// Seconds an unforced diagnostic reuses the last uninstall scan.
inline constexpr double VC_UNINSTALL_CACHE_MAX_AGE = 30.0;

// ----- Rows --------------------------------------------------------------------

// What clicking a row does; the page binds it to the feature (see run_check_action).
struct CheckAction {
    enum class Kind {
        open_url,                  // open `url` in the browser; `label` names it
        run_vc_runtime_installer,  // install the family `label` for `arch`
    };
    Kind kind = Kind::open_url;
    std::string url;
    std::string label;
    std::string arch;

    friend bool operator==(const CheckAction&, const CheckAction&) = default;
};

// One line of the diagnostic. `colour` is a palette key ("good", "warn").
struct CheckRow {
    std::string label;
    std::string value;
    std::string colour;
    CheckAction action;
    std::string action_text;
    std::string status;

    friend bool operator==(const CheckRow&, const CheckRow&) = default;
};

// The features a row's action calls into.
class CheckActionHandler {
public:
    virtual ~CheckActionHandler() = default;
    virtual void open_url(const std::string& url, const std::string& label) = 0;
    virtual void run_vc_runtime_installer(const std::string& label, const std::string& arch) = 0;
};

void run_check_action(const CheckAction& action, CheckActionHandler& handler);

// ----- Single checks -----------------------------------------------------------

// One value, opened for reading in `view` (the 64-bit view unless told; `own` is
// the process's own view). Any failure gives nothing.
std::optional<RegistryValue> read_registry(Registry& registry, RegistryHive root, std::string_view path,
                                           std::string_view name, RegistryView view = RegistryView::view_64);

// A value as text: texts as they are, numbers in decimal, a multi-string's items
// joined by single spaces, anything else empty.
std::string registry_value_text(const RegistryValue& value);

struct DirectxState {
    std::string value;
    std::string colour;
    std::string status;
};
DirectxState check_directx(Registry& registry, std::string_view lang);

// A display name and, when there is one, a display version.
struct UninstallEntry {
    std::string display_name;
    std::optional<std::string> display_version;

    friend bool operator==(const UninstallEntry&, const UninstallEntry&) = default;
};

struct VcRuntimeState {
    std::string value;
    std::string colour;
    std::string action_text;
    std::string status;

    friend bool operator==(const VcRuntimeState&, const VcRuntimeState&) = default;
};
// One family (`label`, registry `key_version`) for one `arch` ("x86" or "x64").
VcRuntimeState check_vc_runtime_version(Registry& registry, std::string_view lang, std::string_view arch,
                                        std::string_view key_version, std::string_view label,
                                        const std::vector<UninstallEntry>& uninstall_entries);

// 2010 at 10.0.40219 or later counts as current whatever its target says.
bool is_legacy_vc_equivalent_current(std::string_view label, std::string_view version);
std::optional<std::string> get_vc_target_version(std::string_view label, std::string_view arch);

// Every uninstall entry of HKLM then HKCU, native then WOW6432Node path, read
// in the process's own view, handed to `yield` one by one. Keys that cannot be
// read are skipped.
void iter_uninstall_entries(Registry& registry, const std::function<void(UninstallEntry)>& yield);

// The version candidates of one family and architecture among the entries: the
// display version, or the display name when there is none.
std::vector<std::string> find_vc_uninstall_versions(std::string_view label, std::string_view arch,
                                                    const std::vector<UninstallEntry>& entries);
bool vc_label_matches(std::string_view label, std::string_view lowered_name);
bool vc_arch_matches(std::string_view arch, std::string_view lowered_name);

struct UacState {
    std::string text;
    std::string colour;

    friend bool operator==(const UacState&, const UacState&) = default;
};
UacState check_uac(Registry& registry, std::string_view lang);
// The stored EnableLUA value, as stored.
std::optional<RegistryValue> get_uac_value(Registry& registry);

// ----- The whole diagnostic ------------------------------------------------------

// Seconds on a clock that never goes back.
using MonotonicClock = std::function<double()>;
double steady_clock_seconds();

// The diagnostic with its one piece of state, the uninstall-entry cache. The
// scan may run on a worker while the UI thread empties the cache.
class SystemChecks {
public:
    explicit SystemChecks(Registry& registry, MonotonicClock clock = steady_clock_seconds);

    // DirectX, then x86 and x64 of every family of VC_RUNTIME_ITEMS: 13 rows.
    // `force` scans the uninstall entries anew; otherwise a scan at most
    // `max_age` seconds old serves (infinity: the last scan, whatever its age).
    std::vector<CheckRow> get_system_checks(std::string_view lang, bool force = false,
                                            double max_age = VC_UNINSTALL_CACHE_MAX_AGE);

    // The uninstall entries, reused while at most `max_age` seconds old unless forced.
    std::vector<UninstallEntry> get_vc_uninstall_entries(bool force = false,
                                                         double max_age = VC_UNINSTALL_CACHE_MAX_AGE);
    // Forgets the scan (after an installation changed what is installed).
    void clear_vc_uninstall_cache();

    Registry& registry() { return registry_; }

private:
    Registry& registry_;
    MonotonicClock clock;
    std::mutex cache_mutex;
    std::optional<std::vector<UninstallEntry>> _vc_uninstall_cache;
    double _vc_uninstall_cache_time = 0;
};

}  // namespace velmora
