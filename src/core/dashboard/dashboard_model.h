#pragma once

// The figures and texts of the home page, apart from any drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/json_fwd.h"
#include "core/processes/process_view.h"

namespace velmora::dashboard {

// The displayed value one draw later: 28 % of the way to the target, snapping
// when less than 0.35 remains; the first draw starts at the target.
double ease_towards(std::optional<double> displayed, double target);

// The card's number: the displayed value rounded half to even, then "%".
std::string percent_text(double displayed);

// Card targets from the live figures.
double disk_card_target(double disk_level);        // truncated, 0..99
double network_card_target(double network_level);  // rounded half to even, 0..100
double gpu_card_target(std::optional<double> gpu); // truncated, 0 when missing

// `ram_text` without its leading "RAM :" and trimmed; `fallback` when empty.
std::string ram_detail(std::string_view ram_text, std::string_view fallback);

// One row of the quick information card.
struct InfoRow {
    std::string label;
    std::string value;
    char16_t glyph;
    std::string color;
};

// Live inputs of the card besides the system information map.
struct LiveInfo {
    std::string ram_text;
    std::string geo_text;
    std::string public_ip;
};

// The seven rows, labels in `lang` ("fr" or "en").
std::vector<InfoRow> quick_info_rows(const Json& info, const LiveInfo& live, std::string_view lang);

// "{free} libres / {size}" of the first disk entry, "-" when there is none.
std::string storage_text(const Json& disks);
// The IP row: the public IP while the location is still pending, else the
// location text, else the pending text of `lang`.
std::string location_text(std::string_view geo_text, std::string_view public_ip, std::string_view lang);

// The longest value shown whole at card width `width`: max(42, floor((width - 76) / 5.7)).
std::size_t quick_value_limit(double width);
// A value over the limit: its first limit - 3 characters, then "...".
std::string cut_quick_value(std::string_view value, double width);

// Row height of the quick card for canvas height `height`, 34..39.
double quick_row_height(double height);

// The five rows with the most resident memory (missing counts as 0), largest first.
std::vector<processes::ListedProcess> top_processes(const std::vector<processes::ListedProcess>& rows);
// A process name cut to max(10, floor(max(90, width - 118) / 7)) characters, the last one "…".
std::string cut_process_name(std::string_view name, double width);
// Row step of the top list: (height - 48) / 5 clamped to 19..23.
double top_row_step(double height);

// One lit piece of the Internet card's comet.
struct CometSegment {
    double x1, x2;
    double mix;  // towards the strip colour, (i + 1) / 16
};
// The comet over the track [left, right] at `phase` in [0, 1): 16 segments over the
// 0.4 span behind the head, clipped to the track (empty pieces left out).
std::vector<CometSegment> comet_segments(double left, double right, double phase);
// Phase of the comet at monotonic time `seconds`: (seconds mod 1.8) / 1.8.
double comet_phase(double seconds);

}  // namespace velmora::dashboard
