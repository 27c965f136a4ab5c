/*
 * Tests how windows_identity turns values from the Windows version key, an optional native
 * version, an optional architecture argument and environment variables from a FakeEnvironment into
 * a display name and a build string. It also tests that read_windows_identity_values collects
 * those values from a registry fixture, and that native_version_from_record yields a version only
 * for a status of 0.
 */
#include <gtest/gtest.h>

#include "core/diagnostic/windows_identity.h"
#include "core/registry/memory_registry.h"
#include "testing/fake_environment.h"

using namespace velmora;
using velmora::testing::FakeEnvironment;

namespace {

// Short form for a string registry value, to keep the case table readable.
RegistryValue sz(const char* text) { return RegistryValue::string(text); }

}  // namespace

// The native build wins over CurrentBuildNumber, and a build of 0 is ignored, so CurrentBuild
// 22000 is used. From build 22000 on, a "Windows 10" name becomes "Windows 11", except for
// servers, a product type other than 1, or a "Windows 100" without a word boundary after the
// number. A numeric build with a number-typed UBR gives "22631.2861". An architecture argument
// that is empty or missing falls back to PROCESSOR_ARCHITEW6432 and then PROCESSOR_ARCHITECTURE,
// in any case, and an unknown architecture adds no suffix.
TEST(WindowsIdentity, Cases) {
    const struct {
        const char* name;
        WindowsValues values;
        std::optional<NativeVersion> native;
        std::optional<std::string> architecture;
        std::map<std::string, std::string> env;
        WindowsIdentity expected;
    } cases[] = {
        {"Windows 10 name on a Windows 11 build",
         {{"ProductName", sz("Windows 10 Pro")}, {"DisplayVersion", sz("23H2")}, {"UBR", RegistryValue::dword(2861)}},
         NativeVersion{22631, 1}, "AMD64", {},
         {"Windows 11 Pro 23H2 64 bits", "22631.2861"}},
        {"a server keeps its name at any build",
         {{"ProductName", sz("Windows Server 2022 Standard")}, {"DisplayVersion", sz("21H2")},
          {"CurrentBuildNumber", sz("20348")}, {"UBR", RegistryValue::dword(2227)}},
         NativeVersion{26100, 3}, "AMD64", {},
         {"Windows Server 2022 Standard 21H2 64 bits", "26100.2227"}},
        {"server by product type alone",
         {{"ProductName", sz("Windows 10 Enterprise")}}, NativeVersion{22631, 2}, "AMD64", {},
         {"Windows 10 Enterprise 64 bits", "22631"}},
        {"server by installation type alone",
         {{"ProductName", sz("Windows 10 Enterprise")}, {"InstallationType", sz("Server Core")},
          {"CurrentBuildNumber", sz("22631")}},
         std::nullopt, "AMD64", {},
         {"Windows 10 Enterprise 64 bits", "22631"}},
        {"no build anywhere",
         {{"ProductName", sz("Windows 10 Home")}, {"UBR", RegistryValue::dword(1)}}, std::nullopt, "X86", {},
         {"Windows 10 Home 32 bits", "-"}},
        {"build 19045 keeps Windows 10",
         {{"ProductName", sz("Windows 10 Pro")}, {"DisplayVersion", sz("22H2")}, {"CurrentBuildNumber", sz("19045")},
          {"UBR", RegistryValue::dword(4291)}},
         std::nullopt, "AMD64", {},
         {"Windows 10 Pro 22H2 64 bits", "19045.4291"}},
        {"CurrentBuild when CurrentBuildNumber is empty",
         {{"ProductName", sz("Windows 10 Pro")}, {"CurrentBuildNumber", sz("")}, {"CurrentBuild", sz("22000")}},
         NativeVersion{0, 1}, "ARM64", {},
         {"Windows 11 Pro ARM64", "22000"}},
        {"the native build wins over the registry",
         {{"ProductName", sz("Windows 10 Pro")}, {"CurrentBuildNumber", sz("19045")}}, NativeVersion{22631, 1},
         "AMD64", {},
         {"Windows 11 Pro 64 bits", "22631"}},
        {"no product name", {}, NativeVersion{22631, 1}, std::nullopt, {}, {"Windows 11", "22631"}},
        {"exactly Windows 10", {{"ProductName", sz("Windows 10")}}, NativeVersion{22000, 1}, "", {},
         {"Windows 11", "22000"}},
        {"no word boundary after the number",
         {{"ProductName", sz("Windows 100 Pro")}}, NativeVersion{22631, 1}, "", {}, {"Windows 100 Pro", "22631"}},
        {"a build that is not a number is shown raw, without UBR",
         {{"ProductName", sz("Windows 10 Pro")}, {"CurrentBuildNumber", sz("22631a")}, {"UBR", RegistryValue::dword(5)}},
         std::nullopt, "AMD64", {},
         {"Windows 10 Pro 64 bits", "22631a"}},
        {"a UBR stored as text is left out",
         {{"CurrentBuildNumber", RegistryValue::dword(22631)}, {"UBR", sz("2861")}}, std::nullopt, "AMD64", {},
         {"Windows 11 64 bits", "22631"}},
        {"a 32-bit process on 64-bit Windows",
         {{"ProductName", sz("Windows 11 Home")}}, NativeVersion{22631, 1}, std::nullopt,
         {{"PROCESSOR_ARCHITEW6432", "AMD64"}, {"PROCESSOR_ARCHITECTURE", "x86"}},
         {"Windows 11 Home 64 bits", "22631"}},
        {"the architecture variable, any case",
         {{"ProductName", sz("Windows 10 Home")}}, NativeVersion{19045, 1}, "", {{"PROCESSOR_ARCHITECTURE", "x86"}},
         {"Windows 10 Home 32 bits", "19045"}},
        {"the argument wins over the environment",
         {{"ProductName", sz("Windows 11 Pro")}}, NativeVersion{26100, 1}, "arm64",
         {{"PROCESSOR_ARCHITECTURE", "AMD64"}},
         {"Windows 11 Pro ARM64", "26100"}},
        {"an unknown architecture has no label",
         {{"ProductName", sz("Windows 10 Pro")}}, NativeVersion{19045, 1}, "IA64", {},
         {"Windows 10 Pro", "19045"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEnvironment env;
        // Copies the case's variables into the fake so only they are visible to the function.
        for (const auto& [name, value] : c.env) env.vars[name] = value;
        EXPECT_EQ(windows_identity(c.values, c.native, c.architecture, env), c.expected);
    }
}

TEST(WindowsIdentity, ReadsItsValuesFromTheMachine) {
    MemoryRegistry registry;
    ASSERT_FALSE(registry.load_json_file(std::string(VELMORA_FIXTURES) + "/registry/windows11.json"));
    // The fixture yields six values and no EditionID. With AMD64 set and no native version, the
    // registry alone gives the full identity.
    const WindowsValues values = read_windows_identity_values(registry);
    EXPECT_EQ(values.size(), 6u);
    EXPECT_FALSE(values.count("EditionID"));
    FakeEnvironment env;
    env.vars["PROCESSOR_ARCHITECTURE"] = "AMD64";
    EXPECT_EQ(windows_identity(values, std::nullopt, std::nullopt, env),
              (WindowsIdentity{"Windows 11 Pro 23H2 64 bits", "22631.2861"}));

    MemoryRegistry empty;
    EXPECT_TRUE(read_windows_identity_values(empty).empty());
    // With nothing known at all, the name falls back to "Windows" and the build to "-".
    EXPECT_EQ(windows_identity({}, std::nullopt, std::nullopt, FakeEnvironment{}), (WindowsIdentity{"Windows", "-"}));
}

TEST(NativeVersionRecord, OnlyASuccessfulCallCounts) {
    NativeVersionRecord record;
    record.build_number = 22631;
    record.product_type = 1;
    // A status of 0 keeps the build number and product type. Any other status, such as 0xC0000001,
    // gives nullopt even though the record holds data.
    EXPECT_EQ(native_version_from_record(0, record), (NativeVersion{22631, 1}));
    EXPECT_EQ(native_version_from_record(static_cast<long>(0xC0000001L), record), std::nullopt);
    // Mirrors RTL_OSVERSIONINFOEXW: five 32-bit fields, 128 UTF-16 units, three 16-bit and two 8-bit fields.
    EXPECT_EQ(sizeof(NativeVersionRecord), 284u);
    // A default record has its size field preset to the structure size, which the native call
    // reads before it fills the record.
    EXPECT_EQ(NativeVersionRecord{}.size, 284u);
}
