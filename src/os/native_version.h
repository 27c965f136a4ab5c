#pragma once

#include <optional>

#include "core/diagnostic/windows_identity.h"

namespace velmora::os {

// The running Windows' own build and product type (RtlGetVersion, which the
// compatibility shims do not alter); nothing when the call fails or elsewhere.
std::optional<NativeVersion> native_windows_version();

}  // namespace velmora::os
