#include "ui/tools/tool_openers.h"

#include "ui/base/app_services.h"
#include "ui/pages/page.h"
#include "ui/tools/network_devices.h"
#include "ui/tools/pdf_tools.h"
#include "ui/tools/startup_manager.h"
#include "ui/tools/windows_update.h"

namespace velmora::ui {

// One line per tool window, keyed by the command of its card on the advanced tools page.
std::map<std::string, ToolOpener> tool_openers() {
    return {
        {"__pdf_tools__", [](PageHost& host) { open_pdf_tools(host.dialog_parent(), host.app_services()); }},
        {"__startup_manager__", [](PageHost& host) { open_startup_manager(host); }},
        {"__windows_update__", [](PageHost& host) { open_windows_update(host); }},
        {"__network_devices__",
         [](PageHost& host) { open_network_devices(host.dialog_parent(), host.app_services()); }},
        {"__ip_config__", [](PageHost& host) { host.open_ip_config_window(); }},
    };
}

}  // namespace velmora::ui
