// Icons inside executables, libraries and icon files, drawn without starting
// the program: ExtractIconExW gives the icon, DrawIconEx draws it on a device-
// independent bitmap of 24 x 24 pixels whose bytes are then read. Not
// SHGetFileInfo, which would load the shell's icon handlers of third parties
// into this process.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>

#include "os/win/program_icons.h"
#include "os/win/unique_handle.h"

namespace velmora::os::win {

namespace {

using uninstaller::ICON_SIZE;
using uninstaller::RgbaImage;

// A 24 x 24 32-bit DIB section selected into its own memory DC, pixels zeroed
// by Windows (so what nothing draws stays transparent).
class Surface {
public:
    Surface() : dc(::CreateCompatibleDC(nullptr)) {
        if (!dc) return;
        BITMAPINFO info{};
        BITMAPINFOHEADER& h = info.bmiHeader;
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = ICON_SIZE;
        h.biHeight = -ICON_SIZE;  // rows top to bottom
        h.biPlanes = 1;
        h.biBitCount = 32;
        h.biCompression = BI_RGB;
        void* pixels = nullptr;
        bitmap.reset(::CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
        if (!bitmap || !pixels) return;
        bits = static_cast<const unsigned char*>(pixels);
        selected = std::make_unique<SelectedObject>(dc.get(), bitmap.get());
        if (!selected->ok()) bits = nullptr;
    }
    ~Surface() {
        // The bitmap is put out of the DC before it is deleted, the DC last.
        selected.reset();
        bitmap.reset();
    }
    bool ok() const { return bits != nullptr; }
    bool draw(HICON icon, UINT flags) {
        const BOOL drawn = ::DrawIconEx(dc.get(), 0, 0, icon, ICON_SIZE, ICON_SIZE, 0, nullptr, flags);
        ::GdiFlush();
        return drawn != FALSE;
    }
    // Blue, green, red, alpha.
    const unsigned char* pixel(int i) const { return bits + static_cast<std::size_t>(i) * 4; }

private:
    MemoryDc dc;
    GdiObject bitmap;
    std::unique_ptr<SelectedObject> selected;
    const unsigned char* bits = nullptr;
};

class WinIconSource : public uninstaller::NativeIconSource {
public:
    std::optional<RgbaImage> extract(const std::filesystem::path& file, int index) const override {
        HICON large = nullptr;
        const UINT count = ::ExtractIconExW(file.c_str(), index, &large, nullptr, 1);
        Icon icon(large);
        if (count == 0 || count == UINT_MAX || !icon) return std::nullopt;

        Surface image;
        if (!image.ok() || !image.draw(icon.get(), DI_NORMAL)) return std::nullopt;
        constexpr int N = ICON_SIZE * ICON_SIZE;
        bool has_alpha = false;
        for (int i = 0; i < N && !has_alpha; ++i) has_alpha = image.pixel(i)[3] != 0;

        RgbaImage out{ICON_SIZE, ICON_SIZE, std::vector<std::uint8_t>(static_cast<std::size_t>(N) * 4)};
        if (has_alpha) {
            // Drawn with alpha blending onto zero: colours come premultiplied.
            for (int i = 0; i < N; ++i) {
                const unsigned char* p = image.pixel(i);
                const unsigned a = p[3];
                std::uint8_t* q = &out.pixels[static_cast<std::size_t>(i) * 4];
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = p[2 - c];
                    q[c] = static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (v * 255 + a / 2) / a));
                }
                q[3] = static_cast<std::uint8_t>(a);
            }
            return out;
        }
        // An icon without an alpha channel (AND mask and colour bitmap) leaves
        // every alpha byte at 0, which would show nothing: the alpha comes from
        // the mask, drawn alone (white where the icon is transparent).
        Surface mask;
        if (!mask.ok() || !mask.draw(icon.get(), DI_MASK)) return std::nullopt;
        for (int i = 0; i < N; ++i) {
            const unsigned char* p = image.pixel(i);
            std::uint8_t* q = &out.pixels[static_cast<std::size_t>(i) * 4];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = static_cast<std::uint8_t>(255 - mask.pixel(i)[0]);
        }
        return out;
    }
};

}  // namespace

std::unique_ptr<uninstaller::NativeIconSource> make_native_icon_source() {
    return std::make_unique<WinIconSource>();
}

}  // namespace velmora::os::win
