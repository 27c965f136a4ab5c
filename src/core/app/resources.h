#pragma once

#include <filesystem>
#include <string>

namespace velmora {

// Where the program's data files are: the resource folder first, then the program folder.
struct ResourceDirs {
    std::filesystem::path resource_dir;
    std::filesystem::path base_dir;
};

// The first existing of resource folder + name and program folder + name; the
// resource-folder path when neither exists, so that opening it fails normally.
std::filesystem::path resource_path(const ResourceDirs& dirs, const std::string& filename);

}  // namespace velmora
