/*
 * Turns icon references into small PNG bytes. parse_icon_spec splits a reference text into a path
 * and an index. icon_png sends image files (.png, .ico, .jpg) through the codec, which decodes the
 * file, shrinks it with shrink_to_fit to ICON_SIZE and re-encodes it; other files go to the native
 * source, whose image is encoded as it comes. For Store packages, store_logo_png reads the
 * manifest's declared logos in order, resolves each to a file inside the package folder with
 * find_store_logo, and hands it to icon_png. The three PNG-producing functions catch every
 * exception and answer none.
 */
#include "core/uninstaller/program_icons.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

#include "core/app/file_tree.h"
#include "core/app/platform.h"
#include "core/app/text_util.h"
#include "core/uninstaller/commands.h"

namespace velmora::uninstaller {

namespace fs = std::filesystem;

namespace {

// Reads the whole file only when its size is known and at most MAX_IMAGE_FILE_BYTES; a read that
// returns fewer bytes than that size gives none rather than a partial image.
std::optional<std::vector<std::uint8_t>> read_small_file(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > MAX_IMAGE_FILE_BYTES) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    return bytes;
}

// The extension is compared lower-cased, so "Logo.PNG" counts; these three decide whether icon_png
// uses the codec or the native source.
bool is_image_extension(const fs::path& file) {
    const std::string ext = lower_ascii(path_to_utf8(file.extension()));
    return ext == ".png" || ext == ".ico" || ext == ".jpg";
}

// True when the lower-cased name starts with prefix, ends with extension and is long enough that
// the two do not overlap; callers pass both already lower-cased, e.g. "Logo.Scale-100.png" matches
// "logo.scale-" and ".png".
bool matches_variant(const std::string& file_name, const std::string& prefix, const std::string& extension) {
    const std::string name = lower_ascii(file_name);
    return name.size() >= prefix.size() + extension.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - extension.size(), extension.size(), extension) == 0;
}

}  // namespace

std::optional<IconSpec> parse_icon_spec(std::string_view spec_in) {
    const std::string spec = trimmed(spec_in);
    if (spec.empty()) return std::nullopt;
    IconSpec result{spec, 0};
    // Only the last comma can start an index, so commas inside the path stay: for
    // "C:\a,b\x.exe",-3 the path keeps "a,b" and the index is -3, before the quotes are removed.
    if (const auto comma = spec.rfind(','); comma != std::string::npos) {
        std::size_t at = comma + 1;
        while (at < spec.size() && (spec[at] == ' ' || spec[at] == '\t')) ++at;
        const char* first = spec.data() + at;
        const char* last = spec.data() + spec.size();
        int index = 0;
        const auto parsed = std::from_chars(first, last, index);
        // A whole number up to the end; "+1", "1.5" or "1a" leave the text a path.
        if (first != last && *first != '+' && parsed.ec == std::errc() && parsed.ptr == last) {
            result.path = spec.substr(0, comma);
            result.index = index;
        }
    }
    std::string& path = result.path;
    const auto begin = path.find_first_not_of('"');
    // A path made only of quotes, or empty after the split, keeps its index with an empty path,
    // which icon_png then refuses.
    if (begin == std::string::npos) return IconSpec{"", result.index};
    // Every leading and trailing quote goes, not just one pair.
    path = path.substr(begin, path.find_last_not_of('"') - begin + 1);
    return result;
}

std::pair<int, int> fit_within(int width, int height, int box) {
    if (width <= box && height <= box) return {width, height};
    // The smaller ratio puts the longer side on the box: 48 x 32 in a box of 24 gives scale 0.5
    // and 24 x 16; each side is rounded and kept at least 1, so 100 x 1 gives 24 x 1.
    const double scale = std::min(static_cast<double>(box) / width, static_cast<double>(box) / height);
    return {std::max(1, static_cast<int>(std::lround(width * scale))),
            std::max(1, static_cast<int>(std::lround(height * scale)))};
}

RgbaImage shrink_to_fit(const RgbaImage& image, int box) {
    const auto [w, h] = fit_within(image.width, image.height, box);
    // Validity is checked after fit_within, so an invalid image comes back as it is, as does one
    // that already fits.
    if (!image.valid() || (w == image.width && h == image.height)) return image;
    RgbaImage out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    // Each output pixel covers an sx by sy rectangle of source pixels, fractional at its edges;
    // halving 48 to 24 gives sx = 2, a 2 x 2 block with each weight 1.
    const double sx = static_cast<double>(image.width) / w;
    const double sy = static_cast<double>(image.height) / h;
    for (int y = 0; y < h; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < w; ++x) {
            const double x0 = x * sx, x1 = (x + 1) * sx;
            // Colour weighted by alpha, so transparent pixels lend no colour.
            double sum[4] = {0, 0, 0, 0};
            double area = 0;
            for (int v = static_cast<int>(y0); v < std::min(image.height, static_cast<int>(std::ceil(y1))); ++v) {
                // wy and the x factor below are the overlap of a source pixel with that rectangle,
                // so a partly covered edge pixel counts by its covered fraction.
                const double wy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
                for (int u = static_cast<int>(x0); u < std::min(image.width, static_cast<int>(std::ceil(x1))); ++u) {
                    const double weight = wy * (std::min<double>(u + 1, x1) - std::max<double>(u, x0));
                    const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(v) * image.width + u) * 4];
                    const double alpha = p[3] * weight;
                    for (int c = 0; c < 3; ++c) sum[c] += p[c] * alpha;
                    sum[3] += alpha;
                    area += weight;
                }
            }
            std::uint8_t* q = &out.pixels[(static_cast<std::size_t>(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c)
                q[c] = sum[3] > 0 ? static_cast<std::uint8_t>(std::clamp(std::lround(sum[c] / sum[3]), 0L, 255L)) : 0;
            q[3] = area > 0 ? static_cast<std::uint8_t>(std::clamp(std::lround(sum[3] / area), 0L, 255L)) : 0;
        }
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> ProgramIcons::image_file_png(const fs::path& file) const {
    // Without a codec no image file can be decoded.
    if (!codec) return std::nullopt;
    try {
        const auto bytes = read_small_file(file);
        if (!bytes) return std::nullopt;
        const auto image = codec->decode(*bytes);
        if (!image || !image->valid()) return std::nullopt;
        // Only this path is shrunk; the native source already draws at 24 x 24.
        return codec->encode_png(shrink_to_fit(*image, ICON_SIZE));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> ProgramIcons::icon_png(std::string_view spec_text) const {
    try {
        const auto spec = parse_icon_spec(spec_text);
        // Network and device paths are refused before any file access, so the existence check
        // below never touches them.
        if (!spec || spec->path.empty() || is_remote_or_device_path(spec->path)) return std::nullopt;
        const fs::path file = path_from_utf8(spec->path);
        std::error_code ec;
        // Folders and missing files answer none here, before either decoder sees them.
        if (!fs::is_regular_file(file, ec)) return std::nullopt;
        if (is_image_extension(file)) return image_file_png(file);
        // Both are needed: the native source gives the pixels and the codec encodes them.
        if (!native || !codec) return std::nullopt;
        const auto image = native->extract(file, spec->index);
        if (!image || !image->valid()) return std::nullopt;
        return codec->encode_png(*image);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<fs::path> find_store_logo(const fs::path& install_dir, std::string_view declared_in) {
    std::string declared = trimmed(declared_in);
    if (declared.empty() || is_remote_or_device_path(declared)) return std::nullopt;
    // Manifests write backslashes; as slashes the relative path splits into parts on every
    // platform before it is normalised.
    std::replace(declared.begin(), declared.end(), '\\', '/');
    const fs::path relative = path_from_utf8(declared).lexically_normal();
    if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory()) return std::nullopt;
    // After lexically_normal a path that climbs out still starts with "..": "Assets/../../x.png"
    // becomes "../x.png".
    if (!relative.empty() && *relative.begin() == "..") return std::nullopt;

    std::error_code ec;
    // install_dir is resolved as well, so both sides of path_within are real paths.
    const fs::path root = fs::weakly_canonical(install_dir, ec);
    if (ec) return std::nullopt;
    // Links inside the package could point anywhere: the file's real place must
    // be inside the real package folder too.
    auto inside = [&](const fs::path& candidate) {
        std::error_code inner;
        const fs::path real = fs::weakly_canonical(candidate, inner);
        return !inner && path_within(real, root);
    };
    const fs::path file = install_dir / relative;
    // An existing file outside the package answers none without trying the variants.
    if (fs::is_regular_file(file, ec)) return inside(file) ? std::optional<fs::path>(file) : std::nullopt;

    const fs::path folder = file.parent_path();
    const std::string stem = lower_ascii(path_to_utf8(file.stem()));
    const std::string extension = lower_ascii(path_to_utf8(file.extension()));
    std::vector<fs::path> listing;
    // The folder is listed once; a listing error ends the loop with the entries read so far.
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        listing.push_back(it->path());
    }
    // Two passes over one listing, so any targetsize-24 file wins over any scale file: for
    // "Assets/Logo.png" the first pass wants "logo.targetsize-24*.png", the second
    // "logo.scale-*.png".
    for (const char* variant : {".targetsize-24", ".scale-"}) {
        for (const fs::path& entry : listing) {
            if (!matches_variant(path_to_utf8(entry.filename()), stem + variant, extension)) continue;
            std::error_code type;
            if (fs::is_regular_file(entry, type) && inside(entry)) return entry;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> store_logo_png(const fs::path& install_dir,
                                                        const AppxManifestReader& manifests,
                                                        const ProgramIcons& icons) {
    try {
        // An empty folder would make the manifest path relative, so it is refused along with
        // remote paths.
        if (install_dir.empty() || is_remote_or_device_path(path_to_utf8(install_dir))) return std::nullopt;
        const auto logos = manifests.logos(install_dir / "AppxManifest.xml");
        if (!logos) return std::nullopt;
        // Logos are tried in manifest order; one with no file, or whose file gives no PNG, moves
        // on to the next.
        for (const std::string& declared : *logos) {
            const auto file = find_store_logo(install_dir, declared);
            if (!file) continue;
            if (auto png = icons.icon_png(path_to_utf8(*file))) return png;
        }
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace velmora::uninstaller
