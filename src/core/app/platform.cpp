#include "core/app/platform.h"

#include <filesystem>

#include "core/app/constants.h"

namespace velmora {

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    std::u8string u = path.u8string();
    return std::string(u.begin(), u.end());
}

std::filesystem::path app_data_dir(const Environment& env) {
    std::filesystem::path base;
    if (auto local = env.get("LOCALAPPDATA"); local && !local->empty()) {
        base = path_from_utf8(*local);
    } else {
        base = env.data_home_fallback();
    }
    return base / APP_DATA_VENDOR / APP_DATA_PRODUCT;
}

}  // namespace velmora
