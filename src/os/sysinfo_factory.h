#pragma once

#include <memory>
#include <vector>

#include "core/app/path_fwd.h"

#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "core/sysinfo/system_info.h"
#include "core/sysinfo/temperatures.h"

namespace velmora::os {

// The system-information source of this build's platform. `env` must outlive it.
std::unique_ptr<sysinfo::SystemInfoSource> make_system_info_source(const Environment& env);

// The temperature sources of this platform, to pass to collect_hardware_temperatures.
// Setting `cancel` ends the commands they run. The launcher must outlive them.
std::vector<sysinfo::TemperatureSource> make_temperature_sources(Launcher& launcher, const CancelToken& cancel = {});

#ifndef _WIN32
// The Linux source reading /proc, /sys and /etc under `root` (tests use a fixture tree).
std::unique_ptr<sysinfo::SystemInfoSource> make_linux_system_info_source(const std::filesystem::path& root,
                                                                         const Environment& env);
// The hwmon readings under `root`/sys/class/hwmon.
sysinfo::TemperatureList read_hwmon_temperatures(const std::filesystem::path& root);
#endif

}  // namespace velmora::os
