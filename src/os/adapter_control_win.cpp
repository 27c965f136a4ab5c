// The Internet switch's adapters on Windows: the PowerShell detection and the
// elevated switching scripts of core/metrics/adapters.h, and shutdown.exe of the
// system folder.
#include <windows.h>

#include "core/app/elevation.h"
#include "core/app/platform.h"
#include "core/diagnostic/velmora_windows.h"
#include "os/adapter_control_factory.h"
#include "os/win/text.h"

namespace velmora::os {

std::unique_ptr<metrics::AdapterControl> make_adapter_control(Launcher& launcher, Elevation& elevation,
                                                              DesktopPlatform& platform) {
    // Asked once: whether PowerShell must go through the elevation prompt.
    const bool admin = platform.is_admin();
    metrics::ElevatedScriptRunner run = [&launcher, &elevation, admin](const std::string& script,
                                                                       const CancelToken& cancel) {
        return run_elevated_powershell_wait(script, admin, ElevatedRunners{elevation, launcher}, cancel);
    };
    return std::make_unique<metrics::PowerShellAdapterControl>(launcher, elevation.system_powershell(), std::move(run));
}

std::optional<metrics::ShutdownTool> shutdown_tool() {
    auto system = win::fill_string(
        [](wchar_t* buffer, unsigned long size) { return ::GetSystemDirectoryW(buffer, size); }, MAX_PATH);
    if (!system || system->empty()) return std::nullopt;
    return metrics::ShutdownTool{metrics::ShutdownTool::Kind::windows, win::narrow(*system + L"\\shutdown.exe")};
}

}  // namespace velmora::os
