/*
 * Implements sysinfo's WindowsCalls with direct Win32 calls: each method converts the UTF-8 root
 * to UTF-16 where one is needed and turns a failed call into nullopt. The methods share no state,
 * and make_windows_calls returns a fresh instance.
 */
#include <windows.h>

#include <thread>

#include "os/native_version.h"
#include "os/win/system_calls.h"
#include "os/win/text.h"

namespace velmora::os::win {

namespace {

class Win32Calls : public sysinfo::WindowsCalls {
public:
    std::uint32_t logical_drives() override { return static_cast<std::uint32_t>(::GetLogicalDrives()); }

    unsigned drive_type(const std::string& root) override { return ::GetDriveTypeW(widen(root).c_str()); }

    std::optional<Space> disk_space(const std::string& root) override {
        ULARGE_INTEGER caller{}, total{}, free{};
        // No error box for an empty card reader or a drive that is not ready.
        const UINT previous = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
        const BOOL ok = ::GetDiskFreeSpaceExW(widen(root).c_str(), &caller, &total, &free);
        ::SetErrorMode(previous);
        if (!ok) return std::nullopt;
        // Free space is reported twice: what the calling user may use (quota applied) and what the
        // whole volume has free.
        return Space{caller.QuadPart, total.QuadPart, free.QuadPart};
    }

    std::optional<std::string> volume_label(const std::string& root) override {
        // Zero-filled and one element longer than the size handed over, so the label always ends
        // in a NUL, where narrow stops reading.
        wchar_t label[MAX_PATH + 1] = {};
        if (!::GetVolumeInformationW(widen(root).c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0))
            return std::nullopt;
        return narrow(label);
    }

    std::optional<sysinfo::MemoryInfo> memory_status() override {
        MEMORYSTATUSEX status{};
        // GlobalMemoryStatusEx fails unless dwLength holds the structure's size.
        status.dwLength = sizeof status;
        if (!::GlobalMemoryStatusEx(&status)) return std::nullopt;
        return sysinfo::MemoryInfo{status.ullTotalPhys, status.ullAvailPhys};
    }

    std::optional<unsigned> logical_processors() override {
        // ALL_PROCESSOR_GROUPS counts processors in every group; if this gives 0, the standard
        // library's count is tried next.
        const DWORD count = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
        if (count > 0) return static_cast<unsigned>(count);
        const unsigned fallback = std::thread::hardware_concurrency();
        if (fallback > 0) return fallback;
        return std::nullopt;
    }

    std::uint64_t tick_count_ms() override { return ::GetTickCount64(); }

    std::optional<NativeVersion> native_version() override { return native_windows_version(); }
};

}  // namespace

std::unique_ptr<sysinfo::WindowsCalls> make_windows_calls() { return std::make_unique<Win32Calls>(); }

}  // namespace velmora::os::win
