/*
 * On Linux there is never a Windows version: always absent.
 */
#include "os/native_version.h"

namespace velmora::os {

std::optional<NativeVersion> native_windows_version() { return std::nullopt; }

}  // namespace velmora::os
