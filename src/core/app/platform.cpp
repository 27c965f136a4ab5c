#include "core/app/platform.h"

#include "core/app/constants.h"

namespace velmora {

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
