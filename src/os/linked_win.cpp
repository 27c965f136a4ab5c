// The link test on Windows: the entry's own attributes. GetFileAttributesW does
// not follow a final reparse point, so a junction or a symbolic link shows its
// own FILE_ATTRIBUTE_REPARSE_POINT.
#include <windows.h>

#include "os/linked.h"

namespace velmora::os {

bool linked(const std::filesystem::path& path) {
    if (path.empty()) return true;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace velmora::os
