/*
 * Converts between encoded image bytes and the uninstaller's RGBA buffers through QImage. decode
 * reads any format QImage can load into tightly packed four-byte pixels. encode_png wraps such a
 * buffer in a QImage view over the same bytes and writes it as PNG into memory.
 */
#include "ui/base/qt_image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstring>

namespace velmora::ui {

std::optional<uninstaller::RgbaImage> QtImageCodec::decode(const std::vector<std::uint8_t>& bytes) const {
    QImage image;
    const auto* data = reinterpret_cast<const uchar*>(bytes.data());
    if (bytes.empty() || !image.loadFromData(data, static_cast<int>(bytes.size())) || image.isNull())
        return std::nullopt;
    // Straight (not premultiplied) RGBA bytes, rows copied one by one since
    // QImage pads them.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    uninstaller::RgbaImage out{image.width(), image.height(), {}};
    // Four bytes per pixel with no row padding, e.g. a 3x2 image takes 24 bytes, and each row
    // copies 12 bytes from its scan line.
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[static_cast<std::size_t>(y) * out.width * 4], image.constScanLine(y),
                    static_cast<std::size_t>(out.width) * 4);
    return out;
}

std::optional<std::vector<std::uint8_t>> QtImageCodec::encode_png(const uninstaller::RgbaImage& image) const {
    if (!image.valid()) return std::nullopt;
    // The view reads the buffer with a stride of width times four, which matches the packed layout
    // that decode produces.
    const QImage view(image.pixels.data(), image.width, image.height, image.width * 4, QImage::Format_RGBA8888);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !view.save(&buffer, "PNG")) return std::nullopt;
    return std::vector<std::uint8_t>(png.begin(), png.end());
}

}  // namespace velmora::ui
