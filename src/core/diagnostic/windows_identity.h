#pragma once

// The name under which Windows is shown (10 or 11, edition, display version,
// architecture) and its build text, from registry values and the native
// version record. Every input is an argument.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/platform.h"
#include "core/registry/registry.h"

namespace velmora {

// RTL_OSVERSIONINFOEXW, field for field (RtlGetVersion fills it).
struct NativeVersionRecord {
    std::uint32_t size = sizeof(NativeVersionRecord);
    std::uint32_t major_version = 0;
    std::uint32_t minor_version = 0;
    std::uint32_t build_number = 0;
    std::uint32_t platform_id = 0;
    std::array<char16_t, 128> service_pack{};
    std::uint16_t service_pack_major = 0;
    std::uint16_t service_pack_minor = 0;
    std::uint16_t suite_mask = 0;
    std::uint8_t product_type = 0;
    std::uint8_t reserved = 0;
};

// What the identity uses of the record. product_type: 1 workstation, 2 domain
// controller, 3 server.
struct NativeVersion {
    std::uint32_t build = 0;
    std::uint32_t product_type = 0;

    friend bool operator==(const NativeVersion&, const NativeVersion&) = default;
};

// The record of a call that returned `status`: nothing unless the status is 0.
std::optional<NativeVersion> native_version_from_record(long status, const NativeVersionRecord& record);

inline constexpr const char* WINDOWS_CURRENT_VERSION_KEY = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
// The values of WINDOWS_CURRENT_VERSION_KEY the identity reads.
inline constexpr std::array<const char*, 6> WINDOWS_IDENTITY_VALUE_NAMES = {
    "ProductName", "DisplayVersion", "CurrentBuildNumber", "CurrentBuild", "UBR", "InstallationType"};

// Value name -> value; a missing value has no entry.
using WindowsValues = std::map<std::string, RegistryValue, std::less<>>;

// The values of WINDOWS_IDENTITY_VALUE_NAMES that can be read, in the 64-bit view.
WindowsValues read_windows_identity_values(Registry& registry);

// The system information entries `Windows` (e.g. "Windows 11 Pro 23H2 64 bits")
// and `Build` (e.g. "22631.2861", "-" when unknown).
struct WindowsIdentity {
    std::string windows;
    std::string build;

    friend bool operator==(const WindowsIdentity&, const WindowsIdentity&) = default;
};

// `architecture` absent or empty: PROCESSOR_ARCHITEW6432, then PROCESSOR_ARCHITECTURE of `env`.
WindowsIdentity windows_identity(const WindowsValues& values, const std::optional<NativeVersion>& native,
                                 const std::optional<std::string>& architecture, const Environment& env);

}  // namespace velmora
