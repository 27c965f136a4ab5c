#include "ui/tools/tool_openers.h"

#include "ui/base/app_services.h"
#include "ui/pages/page.h"
#include "ui/tools/browser_cleanup.h"
#include "ui/tools/network_devices.h"
#include "ui/tools/pdf_tools.h"
#include "ui/tools/speed_test.h"
#include "ui/tools/startup_manager.h"
#include "ui/tools/windows_update.h"

namespace velmora::ui {

// One line per tool window, keyed by the command of its card on the advanced tools page.
std::map<std::string, ToolOpener> tool_openers() {
    // The speed test's last runs outlive its windows, as long as the page keeps its openers.
    auto speed_history = std::make_shared<tools::SpeedHistory>();
    return {
        {"__cleanup__", [](PageHost& host) { open_cleanup_tool(host); }},
        {"__pdf_tools__", [](PageHost& host) { open_pdf_tools(host.dialog_parent(), host.app_services()); }},
        {"__startup_manager__", [](PageHost& host) { open_startup_manager(host); }},
        {"__windows_update__", [](PageHost& host) { open_windows_update(host); }},
        {"__speed_test__", [speed_history](PageHost& host) { open_speed_test(host, speed_history); }},
        {"__network_devices__",
         [](PageHost& host) { open_network_devices(host.dialog_parent(), host.app_services()); }},
        {"__ip_config__", [](PageHost& host) { host.open_ip_config_window(); }},
    };
}

}  // namespace velmora::ui
