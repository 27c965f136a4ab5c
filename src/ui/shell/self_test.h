#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::ui {

class HalvexApp;
class VelmoraApplication;

// Shows every page in both themes, waits `run_ms` for the start-up loads, writes
// the JSON report to `report` and returns the exit status (0: no error).
int run_self_test(VelmoraApplication& application, HalvexApp& app, const std::filesystem::path& report,
                  int run_ms = 15000, bool frozen = false);

// Renders every page in both themes and both languages to PNG files in `dir`;
// returns the files written.
std::vector<std::filesystem::path> render_screenshots(HalvexApp& app, const std::filesystem::path& dir);

}  // namespace velmora::ui
