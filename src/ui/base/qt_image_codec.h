#pragma once

#include "core/uninstaller/program_icons.h"

namespace velmora::ui {

// Image files and PNG through QImage: every format the installed image
// plug-ins read (PNG, ICO, JPEG, SVG, XPM...). QImage may be used off the UI
// thread, so the inventory's worker calls this directly.
class QtImageCodec : public uninstaller::ImageCodec {
public:
    std::optional<uninstaller::RgbaImage> decode(const std::vector<std::uint8_t>& bytes) const override;
    std::optional<std::vector<std::uint8_t>> encode_png(const uninstaller::RgbaImage& image) const override;
};

}  // namespace velmora::ui
