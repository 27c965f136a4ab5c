/*
 * Lists network adapters from the sysfs tree under sys_root and switches them by running nmcli
 * through the launcher. detect turns each entry of class/net, with its device link, operstate and
 * uevent text, into an AdapterState through metrics::sysfs_adapter and sorts the result by name.
 * disable and enable call run once per name, and disable reconnects what it already cut when one
 * name fails. The factory looks for nmcli on PATH and then in the system folders; without it, run
 * returns false and nothing is switched.
 */
#include "os/adapter_control_linux.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/app/cancel.h"
#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "os/adapter_control_factory.h"

namespace velmora::os {

namespace {

// How long one nmcli call may take (it waits for the device to change state).
constexpr double NMCLI_TIMEOUT = 20;

// A file that cannot be opened gives an empty string, not an error, so a missing operstate or
// uevent reaches sysfs_adapter as empty text.
std::string read_small_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

LinuxAdapterControl::LinuxAdapterControl(Launcher& launcher_in, std::filesystem::path sys_root_in,
                                         std::optional<std::string> nmcli_in)
    : launcher(launcher_in), sys_root(std::move(sys_root_in)), nmcli(std::move(nmcli_in)) {}

std::optional<std::vector<metrics::AdapterState>> LinuxAdapterControl::detect(const CancelToken& cancel) {
    if (cancel.cancelled()) return std::nullopt;
    std::error_code error;
    std::filesystem::directory_iterator entries(sys_root / "class" / "net", error);
    if (error) return std::nullopt;
    std::vector<metrics::AdapterState> adapters;
    for (const auto& entry : entries) {
        const std::filesystem::path dir = entry.path();
        std::error_code missing;
        // The error code is swallowed: an entry whose device link cannot be checked counts as
        // having none.
        const bool has_device = std::filesystem::exists(dir / "device", missing);
        auto adapter = metrics::sysfs_adapter(path_to_utf8(dir.filename()), has_device,
                                              read_small_file(dir / "operstate"), read_small_file(dir / "uevent"));
        // Entries that sysfs_adapter turns down are left out of the list.
        if (adapter) adapters.push_back(std::move(*adapter));
    }
    // Directory order is unspecified, so sorting by name gives callers a stable order.
    std::sort(adapters.begin(), adapters.end(),
              [](const metrics::AdapterState& a, const metrics::AdapterState& b) { return a.name < b.name; });
    return adapters;
}

bool LinuxAdapterControl::run(bool connect, const std::string& name, const CancelToken& cancel) {
    // With no nmcli found, can_switch is false and nothing is launched.
    if (!nmcli || cancel.cancelled()) return false;
    LaunchOptions options;
    options.stdout_mode = StreamMode::discard;
    options.stderr_mode = StreamMode::discard;
    options.timeout = NMCLI_TIMEOUT;
    options.cancel = cancel;
    try {
        // Only exit code 0 counts as success; a launcher exception counts as failure too.
        return launcher.run_hidden(metrics::nmcli_command(*nmcli, connect, name), options).exit_code == 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool LinuxAdapterControl::disable(const std::vector<std::string>& names, const CancelToken& cancel) {
    std::vector<std::string> done;
    for (const std::string& name : names) {
        if (!run(false, name, cancel)) {
            // Nothing stays half cut: the ones already down come back.
            for (const std::string& back : done) run(true, back, cancel);
            return false;
        }
        done.push_back(name);
    }
    // An empty list returns false. With names {a, b} where b fails, a is reconnected and the
    // result is false.
    return !done.empty();
}

bool LinuxAdapterControl::enable(const std::vector<std::string>& names, const CancelToken& cancel) {
    bool any = false;
    // run comes first in the expression, so every name is tried even after an earlier success.
    for (const std::string& name : names) any = run(true, name, cancel) || any;
    return any;
}

std::optional<std::string> find_program_in(const std::string& path_list, const std::string& name) {
    std::size_t start = 0;
    while (start <= path_list.size()) {
        // The last segment ends at the string's end; with start == size an empty final segment is
        // read and skipped, and the loop then stops.
        const std::size_t end = std::min(path_list.find(':', start), path_list.size());
        const std::string dir = path_list.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = dir + "/" + name;
            // A folder can pass the X_OK test, so folders are ruled out separately; empty and
            // relative entries never get this far.
            if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::unique_ptr<metrics::AdapterControl> make_adapter_control(Launcher& launcher, Elevation&, DesktopPlatform&) {
    const char* path = std::getenv("PATH");
    // The system folders come after PATH, so nmcli is still found when PATH is unset or empty.
    const std::string dirs = std::string(path ? path : "") + ":/usr/bin:/bin:/usr/sbin:/sbin";
    return std::make_unique<LinuxAdapterControl>(launcher, "/sys", find_program_in(dirs, "nmcli"));
}

std::optional<metrics::ShutdownTool> shutdown_tool() {
    // The system's own folders only: never a `shutdown` of the current folder.
    auto program = find_program_in("/usr/sbin:/sbin:/usr/bin:/bin", "shutdown");
    if (!program) return std::nullopt;
    return metrics::ShutdownTool{metrics::ShutdownTool::Kind::linux, *program};
}

}  // namespace velmora::os
