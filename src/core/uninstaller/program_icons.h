#pragma once

// Program icons: the icon reference of an installed program (a DisplayIcon
// value, a Store logo, a desktop entry's icon file) turned into a small PNG,
// without ever starting that program.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::uninstaller {

// The side of the row images.
inline constexpr int ICON_SIZE = 24;
// Image files larger than this are not read (an icon never is).
inline constexpr std::uintmax_t MAX_IMAGE_FILE_BYTES = 8u << 20;

// Red, green, blue, alpha bytes (not premultiplied), rows top to bottom.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool valid() const {
        return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * height * 4;
    }
};

// Decoding image files and encoding PNG: the toolkit's image library, behind
// this interface so the core stays free of it. Safe to call from any thread.
class ImageCodec {
public:
    virtual ~ImageCodec() = default;
    // PNG, ICO, JPEG and whatever else the library reads; none when it cannot.
    virtual std::optional<RgbaImage> decode(const std::vector<std::uint8_t>& bytes) const = 0;
    virtual std::optional<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) const = 0;
};

// Icons stored inside executables, libraries and icon resources (Windows).
class NativeIconSource {
public:
    virtual ~NativeIconSource() = default;
    // The icon at `index` (negative: by resource identifier) drawn at 24 x 24.
    virtual std::optional<RgbaImage> extract(const std::filesystem::path& file, int index) const = 0;
};

// An icon reference: the file and the icon index inside it.
struct IconSpec {
    std::string path;
    int index = 0;
    friend bool operator==(const IconSpec&, const IconSpec&) = default;
};

// Reads "path", "path,index" (index a whole number, optionally negative, blanks
// allowed after the comma), either with the path in double quotes: the text is
// trimmed, split at a last comma followed by a number only, and the path loses
// its quotes at both ends (nothing else: a blank between a closing quote and the
// comma stays). None for an empty text.
std::optional<IconSpec> parse_icon_spec(std::string_view spec);

// The size of a width x height image shrunk to fit a box x box square, keeping
// its proportions; a smaller image keeps its size.
std::pair<int, int> fit_within(int width, int height, int box);
// The image shrunk (area average) to fit the square; unchanged when it fits.
RgbaImage shrink_to_fit(const RgbaImage& image, int box);

class ProgramIcons {
public:
    // Either may be null: no image files, or no icons inside files.
    ProgramIcons(const ImageCodec* codec, const NativeIconSource* native) : codec(codec), native(native) {}

    // The PNG of an icon reference: image files (.png, .ico, .jpg) through the
    // codec, anything else through the native source. None for a missing file,
    // a network or device path, or anything unreadable; never throws.
    std::optional<std::vector<std::uint8_t>> icon_png(std::string_view spec) const;
    // Any image file the codec reads, shrunk to fit ICON_SIZE.
    std::optional<std::vector<std::uint8_t>> image_file_png(const std::filesystem::path& file) const;

private:
    const ImageCodec* codec;
    const NativeIconSource* native;
};

// --- Store package logos -------------------------------------------------------------

// The logo attributes of a package manifest: for each element, in document
// order, its Square44x44Logo value, else its Square150x150Logo value.
class AppxManifestReader {
public:
    virtual ~AppxManifestReader() = default;
    // None when the file cannot be read or parsed.
    virtual std::optional<std::vector<std::string>> logos(const std::filesystem::path& manifest) const = 0;
};

// The files that may stand for one declared logo (a path relative to the
// package folder): the file itself when it exists, else the first file of its
// folder named stem + ".targetsize-24*" + extension, else stem + ".scale-*" +
// extension (names compared without regard to case), in listing order. Nothing
// that lies outside the package folder, absolute or on the network.
std::optional<std::filesystem::path> find_store_logo(const std::filesystem::path& install_dir,
                                                     std::string_view declared);

// The icon of a Store package from its AppxManifest.xml: the first declared
// logo that yields one.
std::optional<std::vector<std::uint8_t>> store_logo_png(const std::filesystem::path& install_dir,
                                                        const AppxManifestReader& manifests, const ProgramIcons& icons);

}  // namespace velmora::uninstaller
