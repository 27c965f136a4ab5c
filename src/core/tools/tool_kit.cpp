/*
 * Pure arithmetic behind the tool windows' look and placement, plus a hidden command runner.
 * fit_window sizes a window from its width by the golden ratio and the screen; grow_to_content
 * later enlarges that result to the laid-out content, and both end by centring. _run fixes the
 * capture, text and window-hiding options for every hidden command.
 */
#include "core/tools/tool_kit.h"

#include <algorithm>
#include <cmath>

#include "core/draw/shapes.h"

namespace velmora::tools {

// Example: "#f0f0f0" with 24 gives 264 per channel, capped to 255: "#ffffff". A negative amount
// darkens, floored at 0.
std::string _lighten(std::string_view color, int amount) {
    auto rgb = parse_hex_color(color);
    if (!rgb) return std::string(color);
    auto channel = [amount](int v) { return std::clamp(v + amount, 0, 255); };
    return to_hex(channel(rgb->r), channel(rgb->g), channel(rgb->b));
}

// Example: width 1000 gives floor(1000 / 1.618...) = 618.
int golden_height(int width, int min_height) {
    return std::max(static_cast<int>(std::floor(width / PHI)), min_height);
}

namespace {

// Clamped at 0, so a window larger than the screen starts at its top-left corner.
void centre(WindowGeometry& g, int screen_width, int screen_height) {
    g.x = std::max(0, (screen_width - g.width) / 2);
    g.y = std::max(0, (screen_height - g.height) / 2);
}

}  // namespace

// Example: width 1000 on a 1366×768 screen gives 1000×618 (both under the margins), placed at x
// 183, y 75. The minimums never exceed the chosen size.
WindowGeometry fit_window(int width, std::optional<int> min_height, int screen_width, int screen_height) {
    WindowGeometry g;
    int height = golden_height(width, min_height.value_or(0));
    g.width = std::min(width, std::max(WINDOW_MIN_WIDTH, screen_width - SCREEN_MARGIN_X));
    g.height = std::min(height, std::max(WINDOW_MIN_HEIGHT, screen_height - SCREEN_MARGIN_Y));
    g.min_width = std::min(WINDOW_MIN_WIDTH, g.width);
    g.min_height = std::min(WINDOW_MIN_HEIGHT, g.height);
    centre(g, screen_width, screen_height);
    return g;
}

// Never shrinks below `fitted`, since the content size only raises it.
WindowGeometry grow_to_content(const WindowGeometry& fitted, int content_width, int content_height,
                               int screen_width, int screen_height) {
    WindowGeometry g = fitted;
    g.width = std::min(screen_width - SCREEN_MARGIN_X, std::max(fitted.width, content_width + CONTENT_SLACK));
    g.height = std::min(screen_height - SCREEN_MARGIN_Y, std::max(fitted.height, content_height + CONTENT_SLACK));
    // A small screen's margins may ask for less than the window's minimum size, which
    // the window keeps anyway; centre what will really be shown.
    g.width = std::max(g.width, g.min_width);
    g.height = std::max(g.height, g.min_height);
    centre(g, screen_width, screen_height);
    return g;
}

// Example: 10 characters give 82, raised to 92; 14 give 114.
int button_pixel_width(double width_chars) { return std::max(92, static_cast<int>(width_chars * 8.2)); }

std::uint32_t _hidden_flags(const Launcher& launcher) {
    return launcher.hidden_creation_flags();
}

// Captures both outputs as text with the launcher's hidden-window flags; the timeout and cancel
// token pass through unchanged.
RunResult _run(Launcher& launcher, const std::vector<std::string>& args, double timeout, const CancelToken& cancel) {
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::capture;
    options.text = true;
    options.timeout = timeout;
    options.creation_flags = _hidden_flags(launcher);
    options.cancel = cancel;
    return launcher.run_hidden(args, options);
}

}  // namespace velmora::tools
