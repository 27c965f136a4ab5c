#pragma once

#include <memory>

#include "core/app/launcher.h"
#include "core/app/platform.h"

namespace velmora::os {

// The implementations of this build's platform.
std::unique_ptr<Launcher> make_launcher();
std::unique_ptr<Environment> make_environment();
std::unique_ptr<DesktopPlatform> make_desktop_platform();

}  // namespace velmora::os
