#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "core/app/resources.h"
#include "core/metrics/shutdown.h"
#include "core/net/web_services.h"
#include "core/sysinfo/temperatures.h"
#include "ui/widgets/dialogs.h"

namespace velmora {
class Elevation;
class Registry;
class SystemChecks;
}  // namespace velmora

namespace velmora::metrics {
class AdapterControl;
class SystemMetrics;
}  // namespace velmora::metrics
namespace velmora::net {
class HttpClient;
}
namespace velmora::network {
class FirewallRuleSource;
class IpConfigSource;
}
namespace velmora::processes {
class ProcessTable;
class ProcessControl;
}  // namespace velmora::processes
namespace velmora::sysinfo {
class SystemInfoSource;
}
namespace velmora {
class ShellOpen;
}
namespace velmora::tools {
class FileAccess;
class NeighbourSource;
class PdfEngine;
class PortProbe;
class StartupFolders;
}  // namespace velmora::tools
namespace velmora::uninstaller {
class ProgramSource;
}

namespace velmora::ui {

// What the main window needs from the outside, wired by main() or by a test.
struct AppServices {
    Launcher* launcher = nullptr;
    // Cancelled first thing when the main window is destroyed: main() hands out
    // a launcher (ShutdownLauncher) that then ends the hidden children still
    // running, so the workers waiting on them are joined at once.
    CancelToken shutdown;
    Environment* environment = nullptr;
    DesktopPlatform* platform = nullptr;
    Dialogs* dialogs = nullptr;
    // Machine-wide load figures; the window stops its sampler when it is destroyed.
    metrics::SystemMetrics* metrics = nullptr;
    // The running processes (sampled on a worker) and the stop / suspend / details actions.
    processes::ProcessTable* process_table = nullptr;
    processes::ProcessControl* process_control = nullptr;
    // The quick system snapshot of the home page.
    sysinfo::SystemInfoSource* system_info_source = nullptr;
    // The machine's temperature sensors, whose commands end when `cancel` is set;
    // none: the system page says that no sensor is available.
    std::function<std::vector<sysinfo::TemperatureSource>(const CancelToken& cancel)> temperature_sources;
    // Reads and writes PDF documents for the PDF tools (shared with their workers);
    // null: the engine is absent.
    std::shared_ptr<tools::PdfEngine> pdf_engine;
    // The system registry (an empty one where there is none).
    Registry* registry = nullptr;
    // The diagnostic checks over that registry, with their uninstall-scan cache.
    SystemChecks* system_checks = nullptr;
    // Running scripts with administrator rights.
    Elevation* elevation = nullptr;
    // The installed programs: listed, and on Windows uninstalled.
    uninstaller::ProgramSource* programs = nullptr;
    // The link test of the walks that move or delete folders (os::linked); while
    // none is given every entry counts as linked and nothing is moved.
    std::function<bool(const std::filesystem::path&)> linked;
    // The file calls of the browser cleanup, none of which follows a link; none:
    // the cleanup cannot open.
    tools::FileAccess* file_access = nullptr;
    // The Windows Firewall's block rules (none: the firewall page reads nothing).
    network::FirewallRuleSource* firewall_rules = nullptr;
    ResourceDirs resources;
    std::filesystem::path app_data_dir;
    bool self_test = false;
    // The web services (settings): address echoes, GeoIP, the maker's site,
    // whose "/velmora/" path is the product page, and the runtime downloads.
    net::WebServiceHosts web_hosts = net::default_web_service_hosts();
    // The HTTPS client of every web request; none: nothing is fetched.
    net::HttpClient* http_client = nullptr;
    // Opens a web address in the default browser.
    std::function<void(const std::string& url)> open_url;
    // The Windows shell's "open" (Windows programs, Explorer, settings pages) and
    // the Startup folders of the startup manager.
    ShellOpen* shell_open = nullptr;
    tools::StartupFolders* startup_folders = nullptr;
    // The network adapters behind the home page's Internet switch (none: the
    // switch cannot act) and the shutdown tool of the scheduled-shutdown card.
    metrics::AdapterControl* adapter_control = nullptr;
    std::optional<metrics::ShutdownTool> shutdown_tool;
    // The network devices window's neighbours and port tests, and the IP
    // configuration window's adapters; none: those windows say they cannot read.
    tools::NeighbourSource* neighbours = nullptr;
    tools::PortProbe* port_probe = nullptr;
    network::IpConfigSource* ip_config_source = nullptr;
};

}  // namespace velmora::ui
