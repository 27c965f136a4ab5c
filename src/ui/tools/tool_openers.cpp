#include "ui/tools/tool_openers.h"

#include "ui/tools/startup_manager.h"
#include "ui/tools/windows_update.h"

namespace velmora::ui {

// One line per tool window, keyed by the command of its card on the advanced tools page.
std::map<std::string, ToolOpener> tool_openers() {
    return {
        {"__startup_manager__", [](PageHost& host) { open_startup_manager(host); }},
        {"__windows_update__", [](PageHost& host) { open_windows_update(host); }},
    };
}

}  // namespace velmora::ui
