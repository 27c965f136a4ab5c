#pragma once

#include <memory>

#include "core/sysinfo/system_info.h"

namespace velmora::os::win {

// GetLogicalDrives, GetDriveTypeW, GetDiskFreeSpaceExW, GetVolumeInformationW,
// GlobalMemoryStatusEx, GetTickCount64, the logical processor count and RtlGetVersion.
std::unique_ptr<sysinfo::WindowsCalls> make_windows_calls();

}  // namespace velmora::os::win
