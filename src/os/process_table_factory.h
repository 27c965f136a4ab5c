#pragma once

#include <memory>

#include "core/processes/process_table.h"

namespace velmora::os {

// The process table of this build's platform.
std::unique_ptr<processes::ProcessTable> make_process_table();

}  // namespace velmora::os
