/*
 * Tests the Windows side of the system-information map: registry reads, drive listing, uptime text
 * and the assembly of the whole map from a source. FakeCalls stands in for the OS calls with plain
 * maps keyed by drive root, and MemoryRegistry for the registry, so each test sets only the values
 * it needs. FailingSource answers every source call but one and records the order of calls, so the
 * last two tests can check that one error ends the fetch and becomes the whole map.
 */
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "core/registry/memory_registry.h"
#include "core/sysinfo/system_info.h"
#include "testing/fake_environment.h"

namespace velmora::sysinfo {
namespace {

// Each map is keyed by a root such as "C:\\"; roots absent from a map answer with nullopt, or with
// type 1 for drive_type.
class FakeCalls : public WindowsCalls {
public:
    // Bit i of the mask stands for drive letter 'A' + i, as the drive test sets bits 0, 2, 3, 4
    // and 5 for A, C, D, E and F.
    std::uint32_t mask = 0;
    std::map<std::string, unsigned> types;
    std::map<std::string, Space> spaces;
    std::map<std::string, std::string> labels;
    std::optional<MemoryInfo> memory;
    std::optional<unsigned> threads;
    std::uint64_t ticks = 0;

    std::uint32_t logical_drives() override { return mask; }
    unsigned drive_type(const std::string& root) override {
        auto found = types.find(root);
        return found == types.end() ? 1 : found->second;
    }
    std::optional<Space> disk_space(const std::string& root) override {
        auto found = spaces.find(root);
        if (found == spaces.end()) return std::nullopt;
        return found->second;
    }
    std::optional<std::string> volume_label(const std::string& root) override {
        auto found = labels.find(root);
        if (found == labels.end()) return std::nullopt;
        return found->second;
    }
    std::optional<MemoryInfo> memory_status() override { return memory; }
    std::optional<unsigned> logical_processors() override { return threads; }
    std::uint64_t tick_count_ms() override { return ticks; }
    // Reports the same build pair whatever the test sets.
    std::optional<NativeVersion> native_version() override { return NativeVersion{22631, 1}; }
};

TEST(SysinfoRegistry, RegistryValueJoinsMultiStringsAndTrims) {
    MemoryRegistry registry;
    // The empty middle string is dropped in the join, so the expected text has a single space
    // between the two non-empty parts.
    registry.set(RegistryHive::local_machine, BIOS_KEY, "BIOSVersion",
                 RegistryValue::multi_string({"ALASKA - 1072009", "", "F12"}));
    registry.set(RegistryHive::local_machine, CPU_KEY, "ProcessorNameString",
                 RegistryValue::string("  Intel(R) Core(TM) i7  "));
    EXPECT_EQ(registry_value(registry, RegistryHive::local_machine, BIOS_KEY, "BIOSVersion"), "ALASKA - 1072009 F12");
    EXPECT_EQ(registry_value(registry, RegistryHive::local_machine, CPU_KEY, "ProcessorNameString"),
              "Intel(R) Core(TM) i7");
    // A missing value returns the supplied default; a missing key with no default gives an empty
    // string.
    EXPECT_EQ(registry_value(registry, RegistryHive::local_machine, CPU_KEY, "Missing", "x"), "x");
    EXPECT_EQ(registry_value(registry, RegistryHive::local_machine, "No\\Such\\Key", "v"), "");
}

TEST(SysinfoRegistry, DisplayAdaptersInSubkeyOrderOrPlaceholder) {
    MemoryRegistry registry;
    // With no adapters at all the result is one placeholder entry, not an empty list.
    EXPECT_EQ(read_display_adapters(registry), std::vector<DisplayAdapter>{placeholder_adapter()});

    const std::string cls = DISPLAY_CLASS_KEY;
    // Neither subkey counts: "Properties" is not taken as an adapter and 0002 lacks DriverDesc, so
    // the placeholder remains.
    registry.set(RegistryHive::local_machine, cls + "\\Properties", "DriverDesc", RegistryValue::string("not one"));
    registry.set(RegistryHive::local_machine, cls + "\\0002", "Other", RegistryValue::dword(1));  // no DriverDesc
    EXPECT_EQ(read_display_adapters(registry), std::vector<DisplayAdapter>{placeholder_adapter()});

    registry.set(RegistryHive::local_machine, cls + "\\0000", "DriverDesc", RegistryValue::string("NVIDIA GeForce RTX 4070"));
    // 12884901888 bytes is 12 GiB; an adapter without this value gets 0 memory, as 0001 shows.
    registry.set(RegistryHive::local_machine, cls + "\\0000", "HardwareInformation.qwMemorySize",
                 RegistryValue::qword(12884901888ull));
    registry.set(RegistryHive::local_machine, cls + "\\0001", "DriverDesc", RegistryValue::string("Intel UHD Graphics 770"));
    // Adapters come out in subkey order, 0000 before 0001.
    const std::vector<DisplayAdapter> expected = {{"NVIDIA GeForce RTX 4070", 12884901888ull},
                                                  {"Intel UHD Graphics 770", 0}};
    EXPECT_EQ(read_display_adapters(registry), expected);
}

TEST(SysinfoDrives, OnlyFixedDrivesWithReadableSpaceInLetterOrder) {
    FakeCalls calls;
    // A: removable, C: fixed, D: fixed but space fails, E: network, F: fixed without label.
    calls.mask = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5);
    calls.types = {{"A:\\", 2}, {"C:\\", 3}, {"D:\\", 3}, {"E:\\", 4}, {"F:\\", 3}};
    // D: has no entry, so its space read fails; of the three Space numbers only the second and
    // third appear, as Size and FreeSpace.
    calls.spaces = {{"A:\\", {1, 2, 1}}, {"C:\\", {100, 500, 200}}, {"E:\\", {1, 2, 1}}, {"F:\\", {5, 50, 6}}};
    calls.labels = {{"C:\\", "Système"}};
    // Only C: and F: survive: types 2 and 4 are dropped and D: fails its space read; F: without a
    // label gets an empty one.
    const std::vector<FixedDisk> expected = {{"C:", 500, 200, "Système"}, {"F:", 50, 6, ""}};
    EXPECT_EQ(read_fixed_disks(calls), expected);
    // An empty mask means no drives at all.
    calls.mask = 0;
    EXPECT_TRUE(read_fixed_disks(calls).empty());
}

TEST(SysinfoUptime, Formats) {
    const std::pair<std::optional<std::uint64_t>, std::string> cases[] = {
        {90061000ull, "1 j 1 h 1 min"}, {3600000ull, "1 h 0 min"}, {59000ull, "0 min"},
        {0ull, "-"}, {std::nullopt, "-"}, {86400000ull, "1 j 0 h 0 min"}};
    for (const auto& [ms, text] : cases) {
        SCOPED_TRACE(ms ? std::to_string(*ms) : "absent");
        EXPECT_EQ(format_uptime_ms(ms), text);
    }
}

TEST(SysinfoMap, WindowsSourceFillsEveryKeyWithFallbacks) {
    MemoryRegistry registry;
    FakeCalls calls;
    testing::FakeEnvironment env;
    // With nothing set, every key must still appear with a fallback value.
    RegistrySystemInfoSource empty(registry, calls, env);
    const Json bare = fetch_system_info_fast(empty).value();
    const std::vector<std::string> keys = {"Computer", "User", "Windows", "Build", "Cpu", "CpuCores", "CpuThreads",
                                           "RamBytes", "RamFreeBytes", "Manufacturer", "Model", "BoardManufacturer",
                                           "BoardProduct", "Bios", "Gpu", "Disks"};
    std::vector<std::string> got;
    // Key order is compared, and the expected list is not alphabetical, so the Json type keeps
    // insertion order.
    for (auto it = bare.begin(); it != bare.end(); ++it) got.push_back(it.key());
    EXPECT_EQ(got, keys);
    for (const char* key : {"Computer", "User", "Cpu", "CpuCores", "CpuThreads", "Manufacturer", "Bios"}) {
        EXPECT_EQ(bare[key], "-") << key;
    }
    EXPECT_EQ(bare["RamBytes"], 0);
    // Gpu falls back to the placeholder adapter, Disks to an empty array.
    EXPECT_EQ(bare["Gpu"], Json::parse(R"([{"Name":"-","AdapterRAM":0}])"));
    EXPECT_EQ(bare["Disks"], Json::array());

    env.vars = {{"COMPUTERNAME", "BUREAU"}, {"USERNAME", "anna"}, {"PROCESSOR_ARCHITECTURE", "AMD64"}};
    registry.set(RegistryHive::local_machine, CPU_KEY, "ProcessorNameString", RegistryValue::string("AMD Ryzen 7"));
    registry.set(RegistryHive::local_machine, BIOS_KEY, "SystemManufacturer", RegistryValue::string("ACME"));
    // The empty first part is dropped in the join, so only F7 remains.
    registry.set(RegistryHive::local_machine, BIOS_KEY, "BIOSVersion", RegistryValue::multi_string({"", "F7"}));
    // MemoryInfo gives total then free, here 16 GiB and 9 GiB.
    calls.memory = MemoryInfo{16ull << 30, 9ull << 30};
    calls.threads = 16;
    calls.mask = 1u << 2;
    calls.types = {{"C:\\", 3}};
    calls.spaces = {{"C:\\", {1, 1000, 400}}};
    RegistrySystemInfoSource full(registry, calls, env);
    const Json map = fetch_system_info_fast(full).value();
    EXPECT_EQ(map["Computer"], "BUREAU");
    EXPECT_EQ(map["User"], "anna");
    EXPECT_EQ(map["Cpu"], "AMD Ryzen 7");
    EXPECT_EQ(map["CpuThreads"], 16);
    EXPECT_EQ(map["RamBytes"], 16ull << 30);
    EXPECT_EQ(map["RamFreeBytes"], 9ull << 30);
    EXPECT_EQ(map["Manufacturer"], "ACME");
    // Model was never set, so it keeps its fallback even though other BIOS values exist.
    EXPECT_EQ(map["Model"], "-");
    EXPECT_EQ(map["Bios"], "F7");
    // C: has no label, yet VolumeName is still present as an empty string.
    EXPECT_EQ(map["Disks"], Json::parse(R"([{"DeviceID":"C:","Size":1000,"FreeSpace":400,"VolumeName":""}])"));
}

// Every call answers; the one named by `failing` gives an error instead.
class FailingSource : public SystemInfoSource {
public:
    explicit FailingSource(std::string failing) : failing(std::move(failing)) {}
    // Names of the calls made, in order, whether they succeeded or not.
    std::vector<std::string> called;

    Result<std::string> computer_name() override { return answer("computer_name", std::string("x")); }
    Result<std::string> user_name() override { return answer("user_name", std::string("x")); }
    Result<WindowsIdentity> windows_identity() override { return answer("windows_identity", WindowsIdentity{}); }
    Result<std::string> cpu_name() override { return answer("cpu_name", std::string()); }
    Result<std::optional<unsigned>> logical_processors() override {
        return answer("logical_processors", std::optional<unsigned>(1));
    }
    Result<MemoryInfo> read_memory_status() override { return answer("read_memory_status", MemoryInfo{}); }
    Result<MachineValues> machine_values() override { return answer("machine_values", MachineValues{}); }
    Result<std::vector<DisplayAdapter>> read_display_adapters() override {
        return answer("read_display_adapters", std::vector<DisplayAdapter>{});
    }
    Result<std::vector<FixedDisk>> read_fixed_disks() override {
        return answer("read_fixed_disks", std::vector<FixedDisk>{});
    }
    Result<std::uint64_t> get_tick_count_ms() override { return answer("get_tick_count_ms", std::uint64_t{0}); }

private:
    template <typename T>
    Result<T> answer(const std::string& call, T value) {
        called.push_back(call);
        if (call == failing) return Error{ErrorKind::os_error, call + " failed"};
        return value;
    }
    std::string failing;
};

TEST(SysinfoMap, AnyFailedCallFailsTheWholeMapWithItsText) {
    // Each of these nine calls alone must fail the fast fetch with its own text and turn the
    // tolerant fetch into a one-key map under "Erreur".
    for (const char* call :
         {"windows_identity", "cpu_name", "machine_values", "read_memory_status", "logical_processors",
          "read_display_adapters", "read_fixed_disks", "computer_name", "user_name"}) {
        SCOPED_TRACE(call);
        FailingSource source(call);
        const Result<Json> fast = fetch_system_info_fast(source);
        ASSERT_FALSE(fast);
        EXPECT_EQ(fast.error().text, std::string(call) + " failed");
        const Json map = fetch_system_info_or_error(source);
        EXPECT_EQ(map, Json({{"Erreur", std::string(call) + " failed"}}));
        EXPECT_TRUE(is_error_map(map));
    }
    // "none" matches no call, so every answer succeeds.
    FailingSource working("none");
    ASSERT_TRUE(fetch_system_info_fast(working));
    EXPECT_FALSE(is_error_map(fetch_system_info_or_error(working)));
}

TEST(SysinfoMap, NothingIsAskedAfterTheFirstError) {
    FailingSource source("windows_identity");
    ASSERT_FALSE(fetch_system_info_fast(source));
    // windows_identity is the first call made, so failing it leaves only that call recorded.
    EXPECT_EQ(source.called, std::vector<std::string>{"windows_identity"});
    FailingSource later("read_fixed_disks");
    ASSERT_FALSE(fetch_system_info_fast(later));
    ASSERT_FALSE(later.called.empty());
    // Whatever came before, the failing call is the last one recorded: nothing is asked after it.
    EXPECT_EQ(later.called.back(), "read_fixed_disks");
}

}  // namespace
}  // namespace velmora::sysinfo
