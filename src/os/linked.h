#pragma once

// The shared link test of every file walk that may move or delete something.

#include <filesystem>

namespace velmora::os {

// True when the entry itself, not followed, is a symbolic link or carries the
// Windows reparse-point attribute (0x400: junctions, mount points and other
// reparse points), or cannot be examined at all. On Linux a folder on another
// device than its parent (a mount point) counts as linked too. Such a path is
// never entered, copied, moved or deleted by a walk.
bool linked(const std::filesystem::path& path);

}  // namespace velmora::os
