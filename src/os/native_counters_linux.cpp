// Machine-wide counters on Linux: /proc/stat, /proc/meminfo, /proc/net/dev with
// /sys/class/net, /proc/diskstats with /sys/block, and the DRM busy files. The
// texts go to the core parsers; this file only reads them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>

#include "core/metrics/gpu_load.h"
#include "core/metrics/proc_parsers.h"
#include "os/metrics_factory.h"
#include "os/unique_fd_linux.h"

namespace velmora::os {

namespace {

namespace fs = std::filesystem;
using namespace velmora::metrics;

// The whole file, or absent when it cannot be read. /proc files report a size
// of 0 and some sysfs files fail on read (speed gives EINVAL while a link is
// down), so this is a plain read loop that turns every error into absent.
std::optional<std::string> read_file(const fs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) return text;
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Names of /sys/block entries backed by a device: whole disks, not partitions
// (which live under their disk) and not device-mapper or RAID volumes (which
// have no device of their own and repeat their disks' activity).
std::set<std::string> whole_disk_names(const fs::path& sys_block) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(sys_block, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code exists_ec;
        if (fs::exists(it->path() / "device", exists_ec)) names.insert(it->path().filename().string());
    }
    return names;
}

class LinuxDiskTimeQuery : public DiskTimeQuery {
public:
    bool collect() override {
        const std::optional<std::string> text = read_file("/proc/diskstats");
        if (!text) return false;
        previous = std::move(current);
        previous_time = current_time;
        // Disks rarely come and go; the list is read again on each collect all the same.
        current = whole_disk_io_ticks(parse_proc_diskstats(*text), whole_disk_names("/sys/block"));
        current_time = steady_now();
        samples = std::min(samples + 1, 2);
        return true;
    }
    std::optional<double> disk_time_percent() override {
        if (samples < 2) return std::nullopt;
        return disk_busy_percent(previous, current, (current_time - previous_time) * 1000.0);
    }

private:
    std::map<std::string, std::uint64_t> previous, current;
    double previous_time = 0.0, current_time = 0.0;
    int samples = 0;
};

class LinuxNativeCounters : public NativeCounters {
public:
    std::optional<SystemTimes> system_times() override {
        const std::optional<std::string> text = read_file("/proc/stat");
        if (!text) return std::nullopt;
        const std::optional<ProcCpuJiffies> jiffies = parse_proc_stat_cpu(*text);
        if (!jiffies) return std::nullopt;
        return system_times_from_jiffies(*jiffies, ::sysconf(_SC_CLK_TCK));
    }

    std::optional<MemoryStatus> memory_status() override {
        const std::optional<std::string> text = read_file("/proc/meminfo");
        if (!text) return std::nullopt;
        return parse_proc_meminfo(*text);
    }

    std::optional<std::vector<InterfaceRow>> interface_table() override {
        const std::optional<std::string> text = read_file("/proc/net/dev");
        if (!text) return std::nullopt;
        std::vector<InterfaceRow> rows;
        for (const NetDevCounters& dev : parse_proc_net_dev(*text)) {
            const fs::path sys = fs::path("/sys/class/net") / dev.name;
            InterfaceRow row;
            row.alias = dev.name;
            row.oper_up = parse_operstate_up(read_file(sys / "operstate").value_or(""));
            // Reading speed fails with EINVAL while the link is down or for virtual
            // devices: 0, which leaves the interface out.
            const std::uint64_t speed = parse_link_speed_bits(read_file(sys / "speed").value_or(""));
            row.receive_link_speed = speed;
            row.transmit_link_speed = speed;
            row.in_octets = dev.rx_bytes;
            row.out_octets = dev.tx_bytes;
            rows.push_back(std::move(row));
        }
        return rows;
    }

    std::unique_ptr<DiskTimeQuery> open_disk_time_query() override {
        std::error_code ec;
        if (!fs::exists("/proc/diskstats", ec)) return nullptr;
        return std::make_unique<LinuxDiskTimeQuery>();
    }

    double monotonic_seconds() override { return steady_now(); }

    double wall_seconds() override {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }
};

// The DRM busy files of the cards that have one (amdgpu and some others);
// nvidia-smi where none does. The busiest card is the load.
class LinuxGpuLoad : public GpuLoadSource {
public:
    explicit LinuxGpuLoad(Launcher& launcher)
        : nvidia(launcher), polled([this](const CancelToken& cancel) { return nvidia.read(cancel); }) {
        std::error_code ec;
        for (fs::directory_iterator it("/sys/class/drm", ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // card0, card1 … but not the connectors card0-DP-1 …
            if (name.rfind("card", 0) != 0 || name.find('-') != std::string::npos) continue;
            const fs::path busy = it->path() / "device" / "gpu_busy_percent";
            std::error_code exists_ec;
            if (fs::exists(busy, exists_ec)) busy_files.push_back(busy);
        }
    }

    std::optional<double> gpu_percent() override {
        // nvidia-smi can take seconds: it runs on its own thread, never in this cycle.
        if (busy_files.empty()) return polled.gpu_percent();
        std::optional<double> busiest;
        for (const fs::path& file : busy_files) {
            const std::optional<std::string> text = read_file(file);
            if (!text) continue;
            if (const std::optional<double> value = parse_gpu_busy_percent(*text)) {
                busiest = std::max(busiest.value_or(0.0), *value);
            }
        }
        return busiest;
    }

private:
    std::vector<fs::path> busy_files;
    NvidiaSmiGpuLoad nvidia;
    // After nvidia: its thread is joined before the source it reads goes.
    metrics::PolledGpuLoad polled;
};

}  // namespace

std::unique_ptr<metrics::NativeCounters> make_native_counters() { return std::make_unique<LinuxNativeCounters>(); }

std::unique_ptr<metrics::GpuLoadSource> make_gpu_load_source(Launcher& launcher) {
    return std::make_unique<LinuxGpuLoad>(launcher);
}

}  // namespace velmora::os
