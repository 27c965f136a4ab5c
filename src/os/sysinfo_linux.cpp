/*
 * Gathers system information on Linux from /proc, /sys, /etc and /dev under a root directory, so
 * that a test can point it at a fixture tree instead of "/". LinuxSystemInfoSource answers each
 * query from those files; only when the root is "/" does it first try live calls (gethostname,
 * hardware_concurrency, uname, and statvfs on the real mount points) and fall back to the files.
 * Disks come from /proc/mounts, with labels matched through /dev/disk/by-label.
 * read_hwmon_temperatures walks the hwmon chips on its own, and the factory functions bind the
 * live root.
 */
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <sstream>
#include <thread>

#include "core/app/config.h"
#include "core/metrics/proc_parsers.h"
#include "core/sysinfo/linux_parsers.h"
#include "os/sysinfo_factory.h"

namespace velmora::os {

namespace fs = std::filesystem;
using namespace velmora::sysinfo;

namespace {

// The attribute's text as cleaned by sysfs_text, or empty when the file cannot be read, so a
// missing attribute becomes an empty field rather than an error.
std::string read_attr(const fs::path& path) {
    auto text = read_file(path);
    return text ? sysfs_text(*text) : std::string();
}

// Directory entries sorted by name, nothing when the folder cannot be listed.
std::vector<fs::path> sorted_entries(const fs::path& dir) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // Listing stops at the first error and keeps what it found so far; sorting gives a stable
    // order whatever the directory's own order.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

class LinuxSystemInfoSource : public SystemInfoSource {
public:
    // real is true only for the exact root "/"; live system calls are used only then, because
    // under a fixture root they would describe the host and not the tree.
    LinuxSystemInfoSource(fs::path root, const Environment& env) : root(std::move(root)), env(env), real(this->root == "/") {}

    Result<std::string> computer_name() override {
        if (real) {
            char name[256] = {};
            // One byte stays unused so the name is NUL-terminated even when truncated; a failed
            // call or empty name falls back to the hostname file.
            if (gethostname(name, sizeof name - 1) == 0 && name[0]) return std::string(name);
        }
        return read_attr(root / "proc/sys/kernel/hostname");
    }
    Result<std::string> user_name() override {
        // The first non-empty variable wins; with none set the result is an empty name, not an
        // error.
        for (const char* var : {"USER", "LOGNAME", "USERNAME"}) {
            if (auto value = env.get(var); value && !value->empty()) return *value;
        }
        return std::string();
    }
    Result<WindowsIdentity> windows_identity() override {
        auto text = read_file(root / "etc/os-release");
        if (!text) text = read_file(root / "usr/lib/os-release");
        WindowsIdentity identity;
        identity.windows = text ? os_release_pretty_name(*text) : std::string();
        identity.build = read_attr(root / "proc/sys/kernel/osrelease");
        // The kernel release comes from the file first; uname is asked only on a live root.
        if (identity.build.empty() && real) {
            utsname uts{};
            if (uname(&uts) == 0) identity.build = uts.release;
        }
        return identity;
    }
    Result<std::string> cpu_name() override {
        auto text = read_file(root / "proc/cpuinfo");
        return text ? cpuinfo_model_name(*text) : std::string();
    }
    Result<std::optional<unsigned>> logical_processors() override {
        if (real) {
            // hardware_concurrency returns 0 when it cannot tell, and then the cpuinfo lines are
            // counted instead.
            const unsigned count = std::thread::hardware_concurrency();
            if (count > 0) return std::optional<unsigned>(count);
        }
        auto text = read_file(root / "proc/cpuinfo");
        if (!text) return std::optional<unsigned>();
        unsigned count = 0;
        std::istringstream lines(*text);
        for (std::string line; std::getline(lines, line);) {
            // Counts lines such as "processor\t: 3"; a count of zero gives an empty optional
            // rather than 0 processors.
            if (line.rfind("processor", 0) == 0 && line.find(':') != std::string::npos) ++count;
        }
        if (count == 0) return std::optional<unsigned>();
        return std::optional<unsigned>(count);
    }
    Result<MemoryInfo> read_memory_status() override {
        auto text = read_file(root / "proc/meminfo");
        // An unreadable or unparsable meminfo gives a zeroed MemoryInfo, not an error.
        if (!text) return MemoryInfo{};
        auto status = metrics::parse_proc_meminfo(*text);
        if (!status) return MemoryInfo{};
        return MemoryInfo{status->total_phys, status->avail_phys};
    }
    Result<MachineValues> machine_values() override {
        const fs::path dmi = root / "sys/class/dmi/id";
        auto read = [&](const char* name) { return read_attr(dmi / name); };
        return MachineValues{read("sys_vendor"), read("product_name"), read("board_vendor"), read("board_name"),
                             read("bios_version")};
    }
    Result<std::vector<DisplayAdapter>> read_display_adapters() override {
        std::vector<DisplayAdapter> adapters;
        for (const fs::path& card : sorted_entries(root / "sys/class/drm")) {
            const std::string name = card.filename().string();
            // card0, card1...: the connectors (card0-HDMI-A-1) and render nodes are not adapters.
            if (name.rfind("card", 0) != 0 || name.size() == 4 ||
                name.find_first_not_of("0123456789", 4) != std::string::npos)
                continue;
            const fs::path device = card / "device";
            std::string driver;
            std::error_code ec;
            // The driver is the last component of the device/driver symlink, so a link ending in
            // "drivers/amdgpu" gives "amdgpu"; with no link it stays empty.
            const fs::path link = fs::read_symlink(device / "driver", ec);
            if (!ec) driver = link.filename().string();
            const std::string label = drm_adapter_name(read_attr(device / "vendor"), driver);
            std::uint64_t memory = 0;
            const std::string vram = read_attr(device / "mem_info_vram_total");
            // Only all-digit text shorter than 20 characters is parsed: 19 digits stay below 2^64,
            // so stoull can neither throw nor overflow.
            if (!vram.empty() && vram.find_first_not_of("0123456789") == std::string::npos && vram.size() < 20)
                memory = std::stoull(vram);
            adapters.push_back({label.empty() ? name : label, memory});
        }
        // When no card node qualifies, one placeholder adapter is reported so the list is never
        // empty.
        if (adapters.empty()) adapters.push_back(placeholder_adapter());
        return adapters;
    }
    Result<std::vector<FixedDisk>> read_fixed_disks() override {
        std::vector<FixedDisk> disks;
        auto text = read_file(root / "proc/mounts");
        if (!text) return disks;
        for (const MountEntry& mount : local_block_mounts(*text)) {
            struct statvfs info {};
            // Under a fixture root the mount point is re-rooted, so "/home" becomes root/"home";
            // the reported mount point stays the original.
            const fs::path target = real ? fs::path(mount.mount_point) : root / fs::path(mount.mount_point).relative_path();
            if (statvfs(target.c_str(), &info) != 0) continue;
            // f_blocks and f_bfree count f_frsize units, with f_bsize used when that is 0: 1000
            // blocks of 4096 give 4096000 bytes.
            const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
            disks.push_back({mount.mount_point, static_cast<std::uint64_t>(info.f_blocks) * unit,
                             static_cast<std::uint64_t>(info.f_bfree) * unit, volume_label(mount.device)});
        }
        return disks;
    }
    Result<std::uint64_t> get_tick_count_ms() override {
        auto text = read_file(root / "proc/uptime");
        if (!text) return std::uint64_t{0};
        // "12345.67 23456.78": the first number is the time since boot.
        double seconds = 0;
        const char* const end = text->data() + text->size();
        // from_chars stops at the space after the first number; "12345.67 ..." gives 12345670 ms,
        // while a parse failure or a value not above zero gives 0.
        if (std::from_chars(text->data(), end, seconds).ec != std::errc() || !(seconds > 0)) return std::uint64_t{0};
        return static_cast<std::uint64_t>(seconds * 1000);
    }

private:
    // The file-system label of a device, from /dev/disk/by-label.
    std::string volume_label(const std::string& device) {
        std::error_code ec;
        // The device is re-rooted and canonicalised, so that a by-label symlink resolving to the
        // same node compares equal.
        const fs::path wanted = fs::weakly_canonical(root / fs::path(device).relative_path(), ec);
        for (const fs::path& entry : sorted_entries(root / "dev/disk/by-label")) {
            const fs::path target = fs::weakly_canonical(entry, ec);
            // The first label in sorted order that resolves to the device wins.
            if (!ec && target == wanted) return unescape(entry.filename().string());
        }
        return {};
    }
    static std::string unescape(const std::string& name) {
        // udev writes unsafe characters as \x20.
        std::string out;
        for (std::size_t i = 0; i < name.size(); ++i) {
            unsigned byte = 0;
            // An escape counts only when a backslash, 'x' and two hex digits all fit, so
            // "My\x20Disk" gives "My Disk"; anything else is copied as it stands.
            if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
                std::from_chars(name.data() + i + 2, name.data() + i + 4, byte, 16).ptr == name.data() + i + 4) {
                out += static_cast<char>(byte);
                // Together with the loop's ++i, this moves past all four characters of the escape.
                i += 3;
            } else {
                out += name[i];
            }
        }
        return out;
    }

    fs::path root;
    const Environment& env;
    bool real;
};

}  // namespace

TemperatureList read_hwmon_temperatures(const fs::path& root) {
    TemperatureList readings;
    for (const fs::path& chip_dir : sorted_entries(root / "sys/class/hwmon")) {
        const std::string chip = read_attr(chip_dir / "name");
        for (const fs::path& file : sorted_entries(chip_dir)) {
            const std::string name = file.filename().string();
            // Only temp<N>_input files qualify; a length of 11 is "temp", at least one character,
            // then "_input", which also keeps the substr in range.
            if (name.rfind("temp", 0) != 0 || name.size() < 11 || name.substr(name.size() - 6) != "_input") continue;
            const std::string stem = name.substr(0, name.size() - 6);
            auto input = read_file(file);
            if (!input) continue;
            const std::string label = read_attr(chip_dir / (stem + "_label"));
            // The label file is optional; the fallback name is "<chip> tempN", or just the stem
            // when the chip name is empty, and hwmon_reading may reject the input.
            auto reading = hwmon_reading(chip, label, chip.empty() ? stem : chip + " " + stem, *input);
            if (reading) readings.push_back(*reading);
        }
    }
    return readings;
}

std::unique_ptr<SystemInfoSource> make_linux_system_info_source(const fs::path& root, const Environment& env) {
    return std::make_unique<LinuxSystemInfoSource>(root, env);
}

std::unique_ptr<SystemInfoSource> make_system_info_source(const Environment& env) {
    return make_linux_system_info_source("/", env);
}

std::vector<TemperatureSource> make_temperature_sources(Launcher& launcher, const CancelToken& cancel) {
    // Two sources: hwmon readings from the live root appended to the output, and nvidia-smi run
    // through the launcher with a timeout and the cancel token.
    return {[](TemperatureList& out) {
                const TemperatureList found = read_hwmon_temperatures("/");
                out.insert(out.end(), found.begin(), found.end());
            },
            nvidia_smi_source(launcher, NVIDIA_TIMEOUT_S, cancel)};
}

}  // namespace velmora::os
