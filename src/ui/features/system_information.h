#pragma once

#include <optional>

#include "core/app/config.h"

namespace velmora::ui {

// The system information map that the home and system pages read, kept across
// rebuilds and written on the UI thread only.
class SystemInformation {
public:
    // None before the first collection.
    std::optional<Json> system_info_data;
};

}  // namespace velmora::ui
