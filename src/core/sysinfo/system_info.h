#pragma once

// The system information map: Windows name and build, computer and user, processor,
// memory, machine and board, BIOS, display adapters, fixed disks. Collected without
// starting any process, over a SystemInfoSource that each platform implements.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/json_fwd.h"
#include "core/app/platform.h"
#include "core/app/result.h"
#include "core/diagnostic/windows_identity.h"
#include "core/registry/registry.h"

namespace velmora::sysinfo {

struct MemoryInfo {
    std::uint64_t total = 0;  // bytes
    std::uint64_t free = 0;   // available bytes
    friend bool operator==(const MemoryInfo&, const MemoryInfo&) = default;
};

struct DisplayAdapter {
    std::string name;
    std::uint64_t adapter_ram = 0;  // bytes, 0 when unknown
    friend bool operator==(const DisplayAdapter&, const DisplayAdapter&) = default;
};

struct FixedDisk {
    std::string device_id;  // "C:" (a mount point on Linux)
    std::uint64_t size = 0;
    std::uint64_t free_space = 0;
    std::string volume_name;
    friend bool operator==(const FixedDisk&, const FixedDisk&) = default;
};

// The machine-description values read from the firmware tables.
struct MachineValues {
    std::string manufacturer, model, board_manufacturer, board_product, bios;
};

// Where the map's values come from. A value that is not known comes back empty
// (the map shows "-"); an error fails the whole collection.
class SystemInfoSource {
public:
    virtual ~SystemInfoSource() = default;
    virtual Result<std::string> computer_name() = 0;
    virtual Result<std::string> user_name() = 0;
    virtual Result<WindowsIdentity> windows_identity() = 0;
    virtual Result<std::string> cpu_name() = 0;
    virtual Result<std::optional<unsigned>> logical_processors() = 0;
    virtual Result<MemoryInfo> read_memory_status() = 0;
    virtual Result<MachineValues> machine_values() = 0;
    // Never empty: the placeholder adapter when none is found.
    virtual Result<std::vector<DisplayAdapter>> read_display_adapters() = 0;
    virtual Result<std::vector<FixedDisk>> read_fixed_disks() = 0;
    // Milliseconds since the system started, 0 when unavailable.
    virtual Result<std::uint64_t> get_tick_count_ms() = 0;
};

// The map, keys in display order, or the first error of the source.
Result<Json> fetch_system_info_fast(SystemInfoSource& source);
// The map, or {"Erreur": message} when the collection fails as a whole.
Json fetch_system_info_or_error(SystemInfoSource& source);
// True for an {"Erreur": ...} map (or anything that is not a map).
bool is_error_map(const Json& map);
// {"Erreur": message}; "unknown error" stands in for an empty message.
Json error_map(std::string_view message);

// "{d} j {h} h {m} min" with leading zero parts dropped; 0 or absent gives "-".
std::string format_uptime_ms(std::optional<std::uint64_t> milliseconds);

// The adapter shown when none is found: {"-", 0}.
DisplayAdapter placeholder_adapter();

// --- Registry side (Windows) -------------------------------------------------

// One value as text in the process's own view, or `fallback` on any failure. A
// multi-string gives its non-empty items joined by single spaces; other values
// their text trimmed (numbers in decimal).
std::string registry_value(Registry& registry, RegistryHive root, std::string_view path, std::string_view name,
                           std::string_view fallback = "");

inline constexpr const char* CPU_KEY = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
inline constexpr const char* BIOS_KEY = "HARDWARE\\DESCRIPTION\\System\\BIOS";
inline constexpr const char* DISPLAY_CLASS_KEY =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e968-e325-11ce-bfc1-08002be10318}";

// The display adapters of the device-class key, in subkey order; the placeholder when
// the key cannot be opened or no subkey qualifies.
std::vector<DisplayAdapter> read_display_adapters(Registry& registry);

// The volume calls the fixed-disk list uses.
class DriveCalls {
public:
    virtual ~DriveCalls() = default;
    // Bit 0 = A.
    virtual std::uint32_t logical_drives() = 0;
    // GetDriveTypeW of a root such as "C:\\"; 3 is a fixed drive.
    virtual unsigned drive_type(const std::string& root) = 0;
    struct Space {
        std::uint64_t free_to_caller = 0, total = 0, total_free = 0;
    };
    virtual std::optional<Space> disk_space(const std::string& root) = 0;
    virtual std::optional<std::string> volume_label(const std::string& root) = 0;
};

inline constexpr unsigned DRIVE_TYPE_FIXED = 3;

// Fixed drives in letter order; a drive whose space cannot be read is left out.
std::vector<FixedDisk> read_fixed_disks(DriveCalls& calls);

// The direct calls of the Windows source besides the registry and the drives.
class WindowsCalls : public DriveCalls {
public:
    virtual std::optional<MemoryInfo> memory_status() = 0;
    virtual std::optional<unsigned> logical_processors() = 0;
    virtual std::uint64_t tick_count_ms() = 0;
    virtual std::optional<NativeVersion> native_version() = 0;
};

// The Windows source: environment, registry and direct calls.
class RegistrySystemInfoSource : public SystemInfoSource {
public:
    RegistrySystemInfoSource(Registry& registry, WindowsCalls& calls, const Environment& env)
        : registry(registry), calls(calls), env(env) {}
    Result<std::string> computer_name() override;
    Result<std::string> user_name() override;
    Result<WindowsIdentity> windows_identity() override;
    Result<std::string> cpu_name() override;
    Result<std::optional<unsigned>> logical_processors() override { return calls.logical_processors(); }
    Result<MemoryInfo> read_memory_status() override;
    Result<MachineValues> machine_values() override;
    Result<std::vector<DisplayAdapter>> read_display_adapters() override;
    Result<std::vector<FixedDisk>> read_fixed_disks() override;
    Result<std::uint64_t> get_tick_count_ms() override { return calls.tick_count_ms(); }

private:
    Registry& registry;
    WindowsCalls& calls;
    const Environment& env;
};

}  // namespace velmora::sysinfo
