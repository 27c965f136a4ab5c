/*
 * Reads the running Windows' version through RtlGetVersion, looked up in ntdll at run time, and
 * copies each field of its result into the core's NativeVersionRecord. native_version_from_record
 * then decides from the call's status and the record what to report.
 */
#include <windows.h>

#include <cstring>

#include "os/native_version.h"

namespace velmora::os {

// The memcpy of the service-pack text below copies the whole system array into the record, so a
// size mismatch must stop the build.
static_assert(sizeof(NativeVersionRecord) == sizeof(RTL_OSVERSIONINFOEXW),
              "the core record must mirror RTL_OSVERSIONINFOEXW");

std::optional<NativeVersion> native_windows_version() {
    // ntdll is mapped into every process, so no LoadLibrary and no reference to release.
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) return std::nullopt;
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
    auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtl_get_version) return std::nullopt;

    RTL_OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // The status is not checked here; it goes with the record to native_version_from_record.
    const LONG status = rtl_get_version(&info);

    NativeVersionRecord record;
    record.major_version = info.dwMajorVersion;
    record.minor_version = info.dwMinorVersion;
    record.build_number = info.dwBuildNumber;
    record.platform_id = info.dwPlatformId;
    std::memcpy(record.service_pack.data(), info.szCSDVersion, sizeof(info.szCSDVersion));
    record.service_pack_major = info.wServicePackMajor;
    record.service_pack_minor = info.wServicePackMinor;
    record.suite_mask = info.wSuiteMask;
    record.product_type = info.wProductType;
    record.reserved = info.wReserved;
    return native_version_from_record(status, record);
}

}  // namespace velmora::os
