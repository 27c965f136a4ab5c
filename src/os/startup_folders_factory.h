#pragma once

#include <memory>

#include "core/app/platform.h"
#include "core/tools/startup_items.h"

namespace velmora::os {

// The Startup folders of this platform, found through `environment` (which must
// outlive the result): on Windows the Start Menu Startup folders of APPDATA and
// PROGRAMDATA, on Linux the XDG autostart folders.
std::unique_ptr<tools::StartupFolders> make_startup_folders(const Environment& environment);

}  // namespace velmora::os
