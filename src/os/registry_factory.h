#pragma once

#include <memory>

#include "core/registry/registry.h"

namespace velmora::os {

// The registry of this build's platform: the Windows registry on Windows, an
// empty in-memory registry elsewhere.
std::unique_ptr<Registry> make_system_registry();

}  // namespace velmora::os
