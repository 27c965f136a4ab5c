/*
 * Looks a data file up in the resource folder, then the program folder.
 */
#include "core/app/resources.h"

#include "core/app/platform.h"

namespace velmora {

std::filesystem::path resource_path(const ResourceDirs& dirs, const std::string& filename) {
    const auto relative = path_from_utf8(filename);
    // Unreadable paths count as missing instead of throwing.
    std::error_code ec;
    auto in_resources = dirs.resource_dir / relative;
    if (std::filesystem::exists(in_resources, ec)) return in_resources;
    auto in_base = dirs.base_dir / relative;
    if (std::filesystem::exists(in_base, ec)) return in_base;
    return in_resources;
}

}  // namespace velmora
