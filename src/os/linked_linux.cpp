// The link test on Linux: lstat(2) of the entry, and stat(2) of its folder for
// the device number.
#include <sys/stat.h>

#include "os/linked.h"

namespace velmora::os {

bool linked(const std::filesystem::path& path_in) {
    std::filesystem::path path = path_in;
    // With a trailing slash lstat would follow a link to a folder.
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    if (path.empty()) return true;
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0) return true;
    if (S_ISLNK(entry.st_mode)) return true;
    if (!S_ISDIR(entry.st_mode) || path == path.root_path()) return false;
    // A mount point: the folder lives on another file system than the one of
    // the folder holding it, which is where a walk would cross over.
    std::filesystem::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    struct stat holder {};
    if (::stat(parent.c_str(), &holder) != 0) return true;
    return holder.st_dev != entry.st_dev;
}

}  // namespace velmora::os
