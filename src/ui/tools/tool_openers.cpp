#include "ui/tools/tool_openers.h"

#include "ui/pages/page.h"
#include "ui/tools/browser_cleanup.h"
#include "ui/tools/pdf_tools.h"
#include "ui/tools/startup_manager.h"
#include "ui/tools/windows_update.h"

namespace velmora::ui {

// One line per tool window, keyed by the command of its card on the advanced tools page.
std::map<std::string, ToolOpener> tool_openers() {
    return {
        {"__cleanup__", [](PageHost& host) { open_cleanup_tool(host); }},
        {"__pdf_tools__", [](PageHost& host) { open_pdf_tools(host.dialog_parent(), host.app_services()); }},
        {"__startup_manager__", [](PageHost& host) { open_startup_manager(host); }},
        {"__windows_update__", [](PageHost& host) { open_windows_update(host); }},
    };
}

}  // namespace velmora::ui
