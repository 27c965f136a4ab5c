/*
 * Builds the system map that the system page and the report read, from a SystemInfoSource, and
 * supplies the Windows registry and drive implementation of that source. fetch_system_info_fast
 * asks the source for each value in a fixed order, stops at the first error, and writes every key
 * of the map. Missing text becomes "-", and an empty adapter list gets a placeholder.
 * fetch_system_info_or_error turns a failure into an {"Erreur": ...} map, which is_error_map
 * recognises. The registry helpers read the CPU, BIOS and display-class keys, while
 * read_fixed_disks walks the drive letters through DriveCalls.
 */
#include "core/sysinfo/system_info.h"

#include "core/app/text_util.h"

#include <cctype>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace velmora::sysinfo {

namespace {

// Trims first, so whitespace-only text also becomes "-".
std::string or_dash(std::string text) {
    text = trimmed(text);
    return text.empty() ? std::string("-") : text;
}

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

DisplayAdapter placeholder_adapter() { return {"-", 0}; }

Result<Json> fetch_system_info_fast(SystemInfoSource& source) {
    // Each value in turn; after the first error nothing more is asked, and the
    // empty values that stand in are never used.
    std::optional<Error> failure;
    // Calls a SystemInfoSource member through its pointer and unwraps the Result. After a failure
    // it returns a default Value, so the declarations below still compile and run cheaply.
    auto ask = [&source, &failure](auto call) {
        using Value = std::decay_t<decltype(*(source.*call)())>;
        if (failure) return Value{};
        auto result = (source.*call)();
        if (!result) {
            failure = result.error();
            return Value{};
        }
        return std::move(result).value();
    };
    const WindowsIdentity identity = ask(&SystemInfoSource::windows_identity);
    const std::string cpu = ask(&SystemInfoSource::cpu_name);
    const MachineValues machine = ask(&SystemInfoSource::machine_values);
    const MemoryInfo memory = ask(&SystemInfoSource::read_memory_status);
    const std::optional<unsigned> threads = ask(&SystemInfoSource::logical_processors);
    std::vector<DisplayAdapter> adapters = ask(&SystemInfoSource::read_display_adapters);
    // Reached even after a failure, but that map is then never built.
    if (adapters.empty()) adapters.push_back(placeholder_adapter());
    const std::vector<FixedDisk> disks = ask(&SystemInfoSource::read_fixed_disks);
    const std::string computer = ask(&SystemInfoSource::computer_name);
    const std::string user = ask(&SystemInfoSource::user_name);
    // Only the first error is returned; later calls were skipped.
    if (failure) return *failure;

    Json map = Json::object();
    map["Computer"] = or_dash(computer);
    map["User"] = or_dash(user);
    map["Windows"] = or_dash(identity.windows);
    map["Build"] = or_dash(identity.build);
    map["Cpu"] = or_dash(cpu);
    // CpuCores is always "-" here. CpuThreads is stored as a number only when it is known and
    // positive, so the map mixes numbers and "-" strings under that key.
    map["CpuCores"] = "-";
    if (threads && *threads > 0) {
        map["CpuThreads"] = *threads;
    } else {
        map["CpuThreads"] = "-";
    }
    map["RamBytes"] = memory.total;
    map["RamFreeBytes"] = memory.free;
    map["Manufacturer"] = or_dash(machine.manufacturer);
    map["Model"] = or_dash(machine.model);
    map["BoardManufacturer"] = or_dash(machine.board_manufacturer);
    map["BoardProduct"] = or_dash(machine.board_product);
    map["Bios"] = or_dash(machine.bios);
    Json gpus = Json::array();
    for (const DisplayAdapter& adapter : adapters) {
        // Adapter names are not trimmed here, only replaced by "-" when empty.
        gpus.push_back(Json{{"Name", adapter.name.empty() ? std::string("-") : adapter.name},
                            {"AdapterRAM", adapter.adapter_ram}});
    }
    map["Gpu"] = std::move(gpus);
    Json disk_list = Json::array();
    // Disk fields are copied as they are: an empty volume name stays "", not "-".
    for (const FixedDisk& disk : disks) {
        disk_list.push_back(Json{{"DeviceID", disk.device_id},
                                 {"Size", disk.size},
                                 {"FreeSpace", disk.free_space},
                                 {"VolumeName", disk.volume_name}});
    }
    map["Disks"] = std::move(disk_list);
    return map;
}

Json fetch_system_info_or_error(SystemInfoSource& source) {
    Result<Json> map = fetch_system_info_fast(source);
    if (map) return std::move(map).value();
    return error_map(map.error().text);
}

// Any non-object, including the null map held before the first collection, counts as an error map.
bool is_error_map(const Json& map) { return !map.is_object() || map.contains("Erreur"); }

Json error_map(std::string_view message) {
    return Json{{"Erreur", message.empty() ? std::string("unknown error") : std::string(message)}};
}

// Seconds are dropped and zero leading units are left out. 90061000 ms gives 90061 s, which gives
// "1 j 1 h 1 min"; 300000 ms gives "5 min"; and 86400000 ms gives "1 j 0 h 0 min", since hours are
// shown whenever days are.
std::string format_uptime_ms(std::optional<std::uint64_t> milliseconds) {
    if (!milliseconds || *milliseconds == 0) return "-";
    const std::uint64_t seconds = *milliseconds / 1000;
    const std::uint64_t days = seconds / 86400;
    const std::uint64_t hours = (seconds % 86400) / 3600;
    const std::uint64_t minutes = (seconds % 3600) / 60;
    std::string text;
    if (days != 0) text += std::to_string(days) + " j ";
    if (hours != 0 || days != 0) text += std::to_string(hours) + " h ";
    text += std::to_string(minutes) + " min";
    return text;
}

std::string registry_value(Registry& registry, RegistryHive root, std::string_view path, std::string_view name,
                           std::string_view fallback) {
    auto value = read_registry_value(registry, root, path, name, RegistryView::own);
    if (!value) return std::string(fallback);
    // A multi-string returns its trimmed, non-empty items joined by single spaces, and gives ""
    // rather than the fallback when none remain. Numbers come back in decimal, and other types use
    // the fallback.
    switch (value->type) {
        case RegistryType::multi_string: {
            std::string joined;
            for (const std::string& item : value->strings) {
                const std::string part = trimmed(item);
                if (part.empty()) continue;
                if (!joined.empty()) joined += ' ';
                joined += part;
            }
            return joined;
        }
        case RegistryType::string:
        case RegistryType::expand_string:
            return trimmed(value->text);
        case RegistryType::dword:
        case RegistryType::qword:
            return std::to_string(value->number);
        default:
            return std::string(fallback);
    }
}

std::vector<DisplayAdapter> read_display_adapters(Registry& registry) {
    std::vector<DisplayAdapter> adapters;
    auto key = registry.open_key(RegistryHive::local_machine, DISPLAY_CLASS_KEY, RegistryView::own);
    if (key) {
        // Indexes run until subkey_name fails, which ends the walk over the display class's
        // subkeys.
        for (std::uint32_t index = 0;; ++index) {
            auto name = (*key)->subkey_name(index);
            if (!name) break;
            // Only all-digit subkey names are adapter entries; other subkeys are skipped.
            if (!all_digits(*name)) continue;
            const std::string sub = std::string(DISPLAY_CLASS_KEY) + "\\" + *name;
            const std::string description = registry_value(registry, RegistryHive::local_machine, sub, "DriverDesc");
            if (description.empty()) continue;
            std::uint64_t memory = 0;
            auto size = read_registry_value(registry, RegistryHive::local_machine, sub,
                                            "HardwareInformation.qwMemorySize", RegistryView::own);
            // Memory comes from a registry number or from up to 8 little-endian bytes; otherwise
            // it stays 0. Bytes {0x00, 0x10} are read last-first and give 0x1000 = 4096.
            if (size) {
                if (size->is_number()) {
                    memory = size->number;
                } else if (size->type == RegistryType::binary && !size->bytes.empty() && size->bytes.size() <= 8) {
                    // Some drivers store the size as little-endian bytes.
                    for (std::size_t i = size->bytes.size(); i-- > 0;) memory = (memory << 8) | size->bytes[i];
                }
            }
            adapters.push_back({description, memory});
        }
    }
    // The caller always gets at least one entry, the "-" placeholder with 0 bytes.
    if (adapters.empty()) adapters.push_back(placeholder_adapter());
    return adapters;
}

std::vector<FixedDisk> read_fixed_disks(DriveCalls& calls) {
    std::vector<FixedDisk> disks;
    const std::uint32_t mask = calls.logical_drives();
    for (int letter = 0; letter < 26; ++letter) {
        // Bit n of the mask stands for letter 'A' + n, so bit 2 gives root "C:\\" and device "C:".
        if ((mask & (1u << letter)) == 0) continue;
        const std::string device(1, static_cast<char>('A' + letter));
        const std::string root = device + ":\\";
        if (calls.drive_type(root) != DRIVE_TYPE_FIXED) continue;
        const std::optional<DriveCalls::Space> space = calls.disk_space(root);
        // A fixed drive whose space cannot be read is left out; a missing label only becomes "".
        if (!space) continue;
        const std::optional<std::string> label = calls.volume_label(root);
        disks.push_back({device + ":", space->total, space->total_free, label.value_or(std::string())});
    }
    return disks;
}

Result<std::string> RegistrySystemInfoSource::computer_name() {
    // Never an error: an unset variable gives "", which or_dash later shows as "-".
    return env.get("COMPUTERNAME").value_or("");
}

Result<std::string> RegistrySystemInfoSource::user_name() {
    return env.get("USERNAME").value_or("");
}

Result<WindowsIdentity> RegistrySystemInfoSource::windows_identity() {
    return velmora::windows_identity(read_windows_identity_values(registry), calls.native_version(), std::nullopt,
                                     env);
}

Result<std::string> RegistrySystemInfoSource::cpu_name() {
    return registry_value(registry, RegistryHive::local_machine, CPU_KEY, "ProcessorNameString");
}

Result<MemoryInfo> RegistrySystemInfoSource::read_memory_status() {
    // A failed memory query gives a zeroed MemoryInfo rather than an error.
    return calls.memory_status().value_or(MemoryInfo{});
}

Result<MachineValues> RegistrySystemInfoSource::machine_values() {
    auto read = [&](const char* name) { return registry_value(registry, RegistryHive::local_machine, BIOS_KEY, name); };
    return MachineValues{read("SystemManufacturer"), read("SystemProductName"), read("BaseBoardManufacturer"),
                         read("BaseBoardProduct"), read("BIOSVersion")};
}

Result<std::vector<DisplayAdapter>> RegistrySystemInfoSource::read_display_adapters() {
    return sysinfo::read_display_adapters(registry);
}

Result<std::vector<FixedDisk>> RegistrySystemInfoSource::read_fixed_disks() {
    return sysinfo::read_fixed_disks(calls);
}

}  // namespace velmora::sysinfo
