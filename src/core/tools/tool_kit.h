#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/launcher.h"

// The shared kit of the tool windows: fixed dark palette, golden-ratio sizes, the
// drawn button's width and the hidden command runner. Qt-free so that the arithmetic
// is tested in the core suite and the runner is usable from core collectors.
namespace velmora::tools {

inline constexpr double PHI = 1.61803398875;
// Gap scale in pixels (successive Fibonacci numbers).
inline constexpr int S1 = 8, S2 = 13, S3 = 21, S4 = 34;

inline constexpr const char* BG = "#111318";
inline constexpr const char* CARD = "#222732";
inline constexpr const char* TEXT = "#f9fafb";
inline constexpr const char* MUTED = "#a8b0bd";
inline constexpr const char* LINE = "#454c59";
inline constexpr const char* BLUE = "#3b82f6";
inline constexpr const char* GREEN = "#22c55e";
inline constexpr const char* ORANGE = "#f59e0b";
inline constexpr const char* RED = "#ef4444";
inline constexpr const char* FIELD_BG = "#161a22";        // entries and tables
inline constexpr const char* HEADING_BG = "#2f3542";      // table headings
inline constexpr const char* DISABLED_FILL = "#3a404b";   // disabled button
inline constexpr const char* DISABLED_TEXT = "#929aa8";   // disabled button text
inline constexpr const char* DISABLED_STARTUP_KEY = "Software\\Velmora 2026\\DisabledStartup";

// Screen-fitting limits of a tool window.
inline constexpr int WINDOW_MIN_WIDTH = 760, WINDOW_MIN_HEIGHT = 500;
inline constexpr int SCREEN_MARGIN_X = 70, SCREEN_MARGIN_Y = 110;
// Room added around the content when a window grows to it.
inline constexpr int CONTENT_SLACK = 24;

// "#rrggbb" with `amount` added to each channel, capped at 255, lower case. A colour
// that is not "#rrggbb" comes back unchanged.
std::string _lighten(std::string_view color, int amount = 24);

struct WindowGeometry {
    int x = 0, y = 0, width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool operator==(const WindowGeometry&) const = default;
};

// Width ÷ φ rounded down, or min_height when larger.
int golden_height(int width, int min_height = 0);
// The first placement: golden height, fitted to the screen, centred.
WindowGeometry fit_window(int width, std::optional<int> min_height, int screen_width, int screen_height);
// The placement once the content is laid out: grown to the content's requested size
// plus some slack, never beyond the screen's margins, never below the minimum size,
// centred again.
WindowGeometry grow_to_content(const WindowGeometry& fitted, int content_width, int content_height,
                               int screen_width, int screen_height);

// Pixel width of a drawn button `width_chars` characters wide (at least 92).
int button_pixel_width(double width_chars);
inline constexpr int BUTTON_HEIGHT = 38;
inline constexpr int PRESSED_MS = 120;

// The process-creation flag that gives a console program no window, as the
// launcher's platform has it (0 where there is none).
std::uint32_t _hidden_flags(const Launcher& launcher);

// Runs `args` (no shell) without a window, both outputs captured as UTF-8 text with
// undecodable bytes replaced, for at most `timeout` seconds; past that LaunchTimeout
// is raised (the child has been killed), and LaunchCancelled once `cancel` is set.
// A non-zero exit code is not an error.
RunResult _run(Launcher& launcher, const std::vector<std::string>& args, double timeout = 20,
               const CancelToken& cancel = {});

}  // namespace velmora::tools
