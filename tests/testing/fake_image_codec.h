#pragma once

// An image "library" for tests of the icon logic without the toolkit: files
// hold the text "IMG <width> <height> [<alpha>]" (or the PNG form this codec
// writes), decoded into an opaque red image of that size (alpha as given);
// encoding writes "PNG <width> <height>" followed by the pixel bytes.
#include <cstdio>
#include <string>

#include "core/uninstaller/program_icons.h"

namespace velmora::testing {

class FakeImageCodec : public uninstaller::ImageCodec {
public:
    std::optional<uninstaller::RgbaImage> decode(const std::vector<std::uint8_t>& bytes) const override {
        const std::string text(bytes.begin(), bytes.end());
        int width = 0, height = 0, alpha = 255;
        if (std::sscanf(text.c_str(), "IMG %d %d %d", &width, &height, &alpha) < 2 &&
            std::sscanf(text.c_str(), "PNG %d %d", &width, &height) < 2)
            return std::nullopt;
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return std::nullopt;
        uninstaller::RgbaImage image{width, height, {}};
        for (int i = 0; i < width * height; ++i)
            image.pixels.insert(image.pixels.end(), {255, 0, 0, static_cast<std::uint8_t>(alpha)});
        return image;
    }
    std::optional<std::vector<std::uint8_t>> encode_png(const uninstaller::RgbaImage& image) const override {
        if (!image.valid()) return std::nullopt;
        std::string head = "PNG " + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
        std::vector<std::uint8_t> out(head.begin(), head.end());
        out.insert(out.end(), image.pixels.begin(), image.pixels.end());
        return out;
    }
};

// "<width>x<height>" of a PNG this codec wrote, or "" for anything else.
inline std::string fake_png_size(const std::optional<std::vector<std::uint8_t>>& png) {
    if (!png) return "";
    int width = 0, height = 0;
    const std::string text(png->begin(), png->end());
    if (std::sscanf(text.c_str(), "PNG %d %d", &width, &height) != 2) return "";
    return std::to_string(width) + "x" + std::to_string(height);
}

}  // namespace velmora::testing
