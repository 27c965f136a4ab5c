#pragma once

// A sampled process as the processes page and the home page list it.
#include <string>

#include "core/processes/process_metrics.h"

namespace velmora::processes {

struct ListedProcess : SampleRow {
    std::string vendor;     // Windows, NVIDIA, AMD, Intel, Mozilla, Google or App
    std::string publisher;  // the vendor, or a dash for App
    std::string icon;       // the vendor's badge: WIN, NV, AMD, INT, MOZ, GOO or APP
};

}  // namespace velmora::processes
