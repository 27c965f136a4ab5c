#pragma once

// The information window of one program: its text and its remembered placement.

#include <optional>
#include <string>
#include <string_view>

#include "core/uninstaller/program_record.h"

namespace velmora {
struct WorkArea;
}

namespace velmora::uninstaller {

inline constexpr int INFO_DEFAULT_WIDTH = 650;
inline constexpr int INFO_DEFAULT_HEIGHT = 460;
inline constexpr int INFO_MIN_WIDTH = 500;
inline constexpr int INFO_MIN_HEIGHT = 380;
inline constexpr const char* INFO_PLACEMENT_FILE = "software-info-placement.json";

// "Version : ...", "Éditeur : ..." and so on, a blank line between fields;
// "Non renseigné" for an empty value.
std::string information_body(const ProgramRecord& app);
// The name, a blank line and the body.
std::string information_clipboard_text(const ProgramRecord& app);

struct WindowGeometry {
    int width = 0, height = 0, x = 0, y = 0;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// The saved placement fitted into the work area: at least 500 x 380, at most
// the area less 20 x 40, pulled inside it. None (keep the default size) for a
// file that is not an object of four whole numbers, or without a usable area
// (null or empty).
std::optional<WindowGeometry> restore_information_placement(std::string_view file_text, const WorkArea* area);
// {"width": .., "height": .., "x": .., "y": ..} in that order.
std::string information_placement_text(const WindowGeometry& geometry);

}  // namespace velmora::uninstaller
