#pragma once

#include <memory>

#include "core/app/launcher.h"
#include "core/processes/process_control.h"

namespace velmora::os {

// The platform's process actions; the launcher must outlive them.
std::unique_ptr<processes::ProcessControl> make_process_control(Launcher& launcher);

}  // namespace velmora::os
