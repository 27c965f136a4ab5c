#pragma once

#include <memory>

#include "core/app/elevation.h"

namespace velmora::os {

// The platform's elevation: the Windows elevation prompt, or, elsewhere, an
// implementation that says it cannot elevate.
std::unique_ptr<Elevation> make_elevation();

}  // namespace velmora::os
