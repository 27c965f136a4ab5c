#pragma once

#include <memory>

#include "core/tools/browser_cleanup.h"

namespace velmora::os {

// The cleanup's file calls on this build's platform: lstat, opendir with
// fstatat and unlink on Linux; FindFirstFileExW, GetFileAttributesExW and
// DeleteFileW on Windows. None of them follows a link.
std::unique_ptr<tools::FileAccess> make_file_access();

}  // namespace velmora::os
