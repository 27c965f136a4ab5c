/*
 * Turns a system information map into plain drawing data for the system page: tile texts, usage
 * shares and icon shapes. Lookups go through field, map_text, map_number and map_list. These
 * tolerate missing keys, wrong types and a single object where a list is expected, so a partial or
 * error map still yields tiles filled with "-" and zeros. summary_tiles, extra_gpu_tiles and
 * disk_tiles build on those helpers and on used_share. system_icon_items stands apart and only
 * emits coordinates for the page to paint.
 */
#include "core/sysinfo/tiles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/app/format.h"
#include "core/app/texts.h"

namespace velmora::sysinfo {

namespace {

// The returned pointer refers into map and is valid only while map lives unchanged. A non-object
// map gives null before find is ever called on it.
const Json* field(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    auto found = map.find(key);
    return found == map.end() ? nullptr : &*found;
}

// A member, null when missing (or when `map` is no map).
Json member(const Json& map, const char* key) {
    // Returns a copy. A missing key gives a null Json, which map_number reads as 0 and map_list as
    // empty.
    const Json* value = field(map, key);
    return value ? *value : Json();
}

// A text that may be missing: empty then.
std::string optional_text(const Json& map, const char* key) {
    // Unlike map_text, a missing or null value gives an empty string rather than "-", so
    // disk_tiles can substitute its own default.
    const Json* value = field(map, key);
    if (!value || value->is_null()) return {};
    return map_text(map, key);
}

}  // namespace

double map_number(const Json& value) {
    if (value.is_number()) {
        const double number = value.get<double>();
        // NaN and infinities stored as numbers count as 0, like unreadable text.
        return std::isfinite(number) ? number : 0;
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (text.empty()) return 0;
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        while (end && *end == ' ') ++end;
        // Trailing spaces are allowed, and strtod itself skips leading whitespace. So "  512 "
        // gives 512, while "512 MB" or "abc" give 0.
        if (end == text.c_str() || (end && *end) || !std::isfinite(number)) return 0;
        return number;
    }
    return 0;
}

std::string map_text(const Json& map, const char* key) {
    const Json* value = field(map, key);
    if (!value || value->is_null() || value->is_object() || value->is_array()) return "-";
    // Strings go through single_line. Other scalars are dumped as JSON, so 8 gives "8" and true
    // gives "true".
    if (value->is_string()) return single_line(value->get_ref<const std::string&>());
    return value->dump();
}

std::vector<Json> map_list(const Json& value) {
    if (value.is_object()) return {value};
    if (!value.is_array()) return {};
    // Each element is copied as it is; non-object items are kept too.
    return std::vector<Json>(value.begin(), value.end());
}

UsedShare used_share(const Json& total_value, const Json& free_value) {
    UsedShare share;
    share.total = map_number(total_value);
    share.free = map_number(free_value);
    // When free exceeds total, the difference would be negative; it is raised to 0 instead.
    share.used = std::max(0.0, share.total - share.free);
    if (share.total > 0) {
        // Example: total 100 with free -20 gives used 120, a ratio clamped to 1 and a percent
        // capped at 100 by the min below.
        share.ratio = std::clamp(share.used / share.total, 0.0, 1.0);
        // Multiplied before dividing, so that 29 of 100 is 29 % and not 28.
        share.percent = static_cast<long long>(std::floor(std::min(share.used, share.total) * 100 / share.total));
    }
    return share;
}

int usage_bar_width(double track_width, double ratio) {
    // A NaN ratio or an empty or negative track draws no bar.
    if (!std::isfinite(ratio) || track_width <= 0) return 0;
    const int width = static_cast<int>(std::floor(track_width * std::clamp(ratio, 0.0, 1.0)));
    // Example: a 200 px track at ratio 0.02 gives 4 and is hidden; at 0.03 it gives 6 and is
    // drawn.
    return width > 4 ? width : 0;
}

std::string disk_bar_color(double ratio) {
    // Boundaries move upward: exactly 0.75 is warn and exactly 0.9 is danger.
    if (ratio < 0.75) return "good";
    if (ratio < 0.9) return "warn";
    return "danger";
}

std::vector<SystemTileSpec> summary_tiles(const Json& map, std::string_view language) {
    // Only the RAM tile carries a ratio and therefore a bar. Its percent reads 0 when the total is
    // 0 or missing.
    const UsedShare memory = used_share(member(map, "RamBytes"), member(map, "RamFreeBytes"));
    const std::vector<Json> adapters = map_list(member(map, "Gpu"));
    // Only the first adapter fills the graphics tile. Any others become separate tiles through
    // extra_gpu_tiles.
    const Json first = adapters.empty() ? Json() : adapters.front();
    const std::string percent = std::to_string(memory.percent);
    return {
        {"Windows", map_text(map, "Windows"), "Build " + map_text(map, "Build"), "#38bdf8", "windows", std::nullopt},
        {"CPU", map_text(map, "Cpu"),
         map_text(map, "CpuCores") + fr_en(language, " cœurs / ", " cores / ") + map_text(map, "CpuThreads") +
             " threads",
         "good", "cpu", std::nullopt},
        {"RAM", format_bytes(memory.total), percent + fr_en(language, "% utilisé", "% used"), "#a78bfa", "ram",
         memory.ratio},
        {"Machine", map_text(map, "Manufacturer") + " " + map_text(map, "Model"), map_text(map, "Computer"), "warn",
         "pc", std::nullopt},
        {fr_en(language, "Carte graphique", "Graphics card"), adapters.empty() ? "-" : map_text(first, "Name"),
         adapters.empty() ? "-" : format_bytes(member(first, "AdapterRAM")), GPU_TILE_COLOR, "gpu", std::nullopt},
        {fr_en(language, "Carte mère", "Motherboard"),
         map_text(map, "BoardManufacturer") + " " + map_text(map, "BoardProduct"), "BIOS " + map_text(map, "Bios"),
         "#f59e0b", "board", std::nullopt},
    };
}

std::vector<SystemTileSpec> extra_gpu_tiles(const Json& map) {
    const std::vector<Json> adapters = map_list(member(map, "Gpu"));
    std::vector<SystemTileSpec> tiles;
    // Starts at index 1 because adapter 0 is already in the summary. Titles count from 1, so index
    // 1 becomes "GPU 2".
    for (std::size_t i = 1; i < adapters.size(); ++i) {
        tiles.push_back({"GPU " + std::to_string(i + 1), map_text(adapters[i], "Name"),
                         format_bytes(member(adapters[i], "AdapterRAM")), GPU_TILE_COLOR, "gpu", std::nullopt});
    }
    return tiles;
}

std::vector<DiskTileSpec> disk_tiles(const Json& map, std::string_view language) {
    std::vector<DiskTileSpec> tiles;
    for (const Json& disk : map_list(member(map, "Disks"))) {
        DiskTileSpec tile;
        std::string volume = optional_text(disk, "VolumeName");
        // An empty or all-space volume name falls back to the localized word for disk.
        if (volume.find_first_not_of(' ') == std::string::npos) volume = fr_en(language, "Disque", "Disk");
        tile.label = map_text(disk, "DeviceID") + " " + volume;
        tile.share = used_share(member(disk, "Size"), member(disk, "FreeSpace"));
        // "libres" in both languages.
        tile.detail = format_bytes(tile.share.free) + " libres / " + format_bytes(tile.share.total);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

bool is_active_tile_icon(std::string_view icon) {
    return icon == "cpu" || icon == "ram" || icon == "gpu";
}

std::vector<IconItem> system_icon_items(std::string_view icon, int x, int y, int size) {
    using Kind = IconItem::Kind;
    using Paint = IconItem::Paint;
    // size / 2 is integer division, so for an odd size the centre sits half a pixel up and to the
    // left.
    const double cx = x + size / 2, cy = y + size / 2;
    // An offset of the 42 px design at this size (exact at 42).
    auto k = [size](double offset) { return offset * size / 42; };
    std::vector<IconItem> items;
    auto add = [&](Kind kind, Paint paint, double x1, double y1, double x2, double y2, double width,
                   double radius = 0) {
        // The helper takes width before radius, while IconItem stores radius before width; this
        // brace list puts them back in the struct's order.
        items.push_back({kind, paint, x1, y1, x2, y2, radius, width});
    };
    auto circle = [&](double r, double width) {
        add(Kind::oval, Paint::outline, cx - r, cy - r, cx + r, cy + r, width);
    };
    auto line = [&](double x1, double y1, double x2, double y2, double width) {
        add(Kind::line, Paint::outline, x1, y1, x2, y2, width);
    };

    // The background square comes first with a 1 px outline and radius 10, so each picture is
    // drawn on top of it.
    add(Kind::rounded_rect, Paint::background, x, y, x + size, y + size, 1, 10);
    if (icon == "windows") {
        // At 42 px, side is 13, so the squares start at offsets 8 and 23 with a 2 px gap and end 6
        // px before the far edge.
        const int side = (size - 16) / 2;
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                const double left = x + 8 + column * (side + 2), top = y + 8 + row * (side + 2);
                add(Kind::rect, Paint::filled, left, top, left + side, top + side, 0);
            }
        }
    } else if (icon == "cpu") {
        add(Kind::rounded_rect, Paint::outline, x + 12, y + 12, x + size - 12, y + size - 12, 2, 4);
        // At 42 px, the pins sit at 9, 16, 23 and 30: four on each side of the chip.
        for (int o = 9; o < size - 8; o += 7) {
            line(x + o, y + 6, x + o, y + 11, 1);
            line(x + o, y + size - 11, x + o, y + size - 6, 1);
            line(x + 6, y + o, x + 11, y + o, 1);
            line(x + size - 11, y + o, x + size - 6, y + o, 1);
        }
    } else if (icon == "ram") {
        // The module and its pins are placed for the 42 px square and scale with
        // the size: drawn as they are in the tiles' 32 px square, the pins would
        // hang below it.
        add(Kind::rounded_rect, Paint::outline, x + k(8), y + k(16), x + size - k(8), y + k(29), 2, 4);
        // At 42 px, the pins sit at 12, 18, 24 and 30. At 32 px, the scaled steps still give four
        // pins.
        for (double p = k(12); p < size - k(10); p += k(6)) line(x + p, y + k(30), x + p, y + k(35), 1);
    } else if (icon == "gpu") {
        add(Kind::rect, Paint::outline, x + 9, y + 13, x + size - 12, y + size - 13, 2);
        circle(7, 2);
        line(x + size - 12, cy, x + size - 5, cy, 2);
    } else if (icon == "pc") {
        // Placed for the 42 px square, like the memory module.
        add(Kind::rect, Paint::outline, x + k(10), y + k(9), x + size - k(10), y + k(29), 2);
        line(cx, y + k(30), cx, y + k(36), 2);
        line(x + k(15), y + k(36), x + size - k(15), y + k(36), 2);
    } else if (icon == "board") {
        add(Kind::rounded_rect, Paint::outline, x + 10, y + 10, x + size - 10, y + size - 10, 2, 5);
        circle(5, 2);
        // The two vertical lines stop 6 px from the centre, one more than the circle's radius of
        // 5, which leaves a gap around the circle.
        line(cx, y + 12, cx, cy - 6, 1);
        line(cx, cy + 6, cx, y + size - 12, 1);
    } else if (icon == "disk") {
        add(Kind::rounded_rect, Paint::outline, x + 9, y + 9, x + size - 9, y + size - 9, 2, 6);
        circle(4, 2);
        line(x + 14, y + size - 14, x + size - 14, y + size - 14, 2);
    }
    return items;
}

}  // namespace velmora::sysinfo
