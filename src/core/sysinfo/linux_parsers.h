#pragma once

// Parsers of the Linux text files the Linux system-information source reads.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sysinfo/temperatures.h"

namespace velmora::sysinfo {

// PRETTY_NAME of an os-release file (quotes and escapes removed), else NAME, else "".
std::string os_release_pretty_name(std::string_view text);
// The first "model name" of /proc/cpuinfo (else "Hardware", else "Processor" text), trimmed.
std::string cpuinfo_model_name(std::string_view text);
// A one-line sysfs attribute, trimmed.
std::string sysfs_text(std::string_view text);

struct MountEntry {
    std::string device;
    std::string mount_point;
    std::string fs_type;
    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

// The mounts of /proc/mounts that are local block-device file systems ("/dev/..."
// devices, loop devices and read-only image file systems left out), one per distinct
// device (its first mount), octal escapes such as \040 decoded.
std::vector<MountEntry> local_block_mounts(std::string_view text);

// A readable adapter name from the PCI vendor id ("0x10de") and the kernel driver name.
std::string drm_adapter_name(std::string_view vendor_id, std::string_view driver);

// One hwmon temperature: chip name, the sensor's label (may be empty: then `fallback_name`)
// and the input in millidegrees. Nothing when the input is unreadable or out of range.
std::optional<TemperatureReading> hwmon_reading(std::string_view chip, std::string_view label,
                                                std::string_view fallback_name, std::string_view millidegrees);

}  // namespace velmora::sysinfo
