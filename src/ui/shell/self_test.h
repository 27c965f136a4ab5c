#pragma once

#include <QSize>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::ui {

class HalvexApp;
class VelmoraApplication;

// Shows every page in both themes, waits `run_ms` for the start-up loads, writes
// the JSON report to `report` and returns the exit status (0: no error).
// "errors" lists what UI callbacks threw (type, message, where it was caught);
// "frozen" is true when the UI thread went more than 2 s without answering.
// `size` (when given) is the window size the pages are shown at.
int run_self_test(VelmoraApplication& application, HalvexApp& app, const std::filesystem::path& report,
                  int run_ms = 15000, std::optional<QSize> size = std::nullopt);

// Renders every page in both themes and both languages to PNG files in `dir`;
// returns the files written.
// The window is `size` (1280 × 800 by default); every file has exactly that size.
std::vector<std::filesystem::path> render_screenshots(HalvexApp& app, const std::filesystem::path& dir,
                                                      QSize size = QSize(1280, 800));

// Reads "WxH" (e.g. "1280x720"); none for anything else or a side outside 200–10000.
std::optional<QSize> parse_window_size(const std::string& text);

}  // namespace velmora::ui
