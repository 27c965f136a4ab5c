#pragma once

#include <memory>
#include <optional>

#include "core/metrics/adapters.h"
#include "core/metrics/shutdown.h"

namespace velmora {
class DesktopPlatform;
class Elevation;
class Launcher;
}  // namespace velmora

namespace velmora::os {

// The adapters behind the Internet switch. Windows: detection through a hidden
// PowerShell of the system folder, switching through the elevated runner (as
// administrator when the program already is one). Linux: /sys/class/net and
// NetworkManager's nmcli (no nmcli: can_switch() is false). All three arguments
// must outlive the result.
std::unique_ptr<metrics::AdapterControl> make_adapter_control(Launcher& launcher, Elevation& elevation,
                                                              DesktopPlatform& platform);

// The shutdown tool: shutdown.exe of the system folder (GetSystemDirectoryW) on
// Windows, the system's shutdown program on Linux; none when there is none.
std::optional<metrics::ShutdownTool> shutdown_tool();

}  // namespace velmora::os
