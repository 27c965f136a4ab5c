#pragma once

// What the system page draws from a system information map, as plain values:
// the tiles' texts and colours, the usage arithmetic of the bars and the icons
// as lists of drawing items. The page turns them into canvas items.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/json_fwd.h"

namespace velmora::sysinfo {

// A number of the map: numbers as they are, numeric text read, anything else
// (absent included) 0.
double map_number(const Json& value);
// A text of the map on one line ("-" when absent or null; numbers as written).
std::string map_text(const Json& map, const char* key);
// A list of the map: a single map counts as a list of one, absent as empty.
std::vector<Json> map_list(const Json& value);

// The used part of a total: used = total - free, at least 0; ratio = used / total
// clamped into 0..1 and percent = used × 100 / total rounded down, both 0 when
// total is 0 or less.
struct UsedShare {
    double total = 0, free = 0, used = 0, ratio = 0;
    long long percent = 0;
};
UsedShare used_share(const Json& total, const Json& free);

// Width of a usage bar over a track: track × ratio (clamped into 0..1) rounded
// down; 0 (no bar) when that is 4 px or less.
int usage_bar_width(double track_width, double ratio);
// The palette key of a disk's bar: good below 0.75, warn below 0.9, danger from 0.9.
std::string disk_bar_color(double ratio);

// The narrowest widths a tile is drawn for.
inline constexpr int SYSTEM_TILE_MIN_WIDTH = 220;
inline constexpr int DISK_TILE_MIN_WIDTH = 280;
inline constexpr int SYSTEM_TILE_HEIGHT = 106;
inline constexpr int DISK_TILE_HEIGHT = 70;
inline constexpr const char* GPU_TILE_COLOR = "#22d3ee";

// One summary or graphics tile. `color` is "#rrggbb" or a palette key.
struct SystemTileSpec {
    std::string title, value, detail, color, icon;
    std::optional<double> ratio;  // the usage bar, when the tile has one
};
// The six summary tiles, row by row (Windows, CPU, RAM; Machine, graphics card, board).
std::vector<SystemTileSpec> summary_tiles(const Json& map, std::string_view language);
// One tile per adapter after the first, titled GPU 2, GPU 3...
std::vector<SystemTileSpec> extra_gpu_tiles(const Json& map);

struct DiskTileSpec {
    std::string label;   // "C: System", or "C: Disque" without a volume name
    std::string detail;  // "120.0 Go libres / 476.9 Go"
    UsedShare share;
};
std::vector<DiskTileSpec> disk_tiles(const Json& map, std::string_view language);

// The tiles that open the processes page, by icon name.
bool is_active_tile_icon(std::string_view icon);

// One drawing item of a system icon.
struct IconItem {
    enum class Kind { rounded_rect, rect, oval, line };
    enum class Paint { background, filled, outline };
    Kind kind = Kind::rect;
    Paint paint = Paint::outline;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double radius = 0;  // rounded rectangles
    double width = 0;   // outline or line width (0 for a filled shape)
    friend bool operator==(const IconItem&, const IconItem&) = default;
};
// The items of `icon` at (x, y), `size` square: first the background square
// (filled with the input colour, outlined in the icon colour), then the picture
// in the icon colour. An unknown name gives the background square only. The
// memory and computer pictures are laid out for 42 px and scale with the size.
std::vector<IconItem> system_icon_items(std::string_view icon, int x, int y, int size = 42);

}  // namespace velmora::sysinfo
