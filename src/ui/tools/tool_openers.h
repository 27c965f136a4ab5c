#pragma once

#include <functional>
#include <map>
#include <string>

namespace velmora::ui {

class PageHost;

// Opens one of the program's own tool windows over the host's window. May throw;
// the advanced tools page then shows the card's launch error with the reason.
using ToolOpener = std::function<void(PageHost& host)>;

// The program's own tool windows by card command, in lower case
// ("__startup_manager__"). A command without an entry shows the launch error.
std::map<std::string, ToolOpener> tool_openers();

}  // namespace velmora::ui
