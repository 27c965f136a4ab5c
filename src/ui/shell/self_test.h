#pragma once

#include <QApplication>
#include <QString>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::ui {

class HalvexApp;

// The application object whose event dispatch catches what a UI callback throws,
// so that one failing handler is reported instead of ending the program.
class VelmoraApplication : public QApplication {
public:
    VelmoraApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
    // When on, failures are collected; when off, they are printed and dropped.
    bool collect_errors = false;
    std::vector<std::string> errors;
};

// Shows every page in both themes, waits `run_ms` for the start-up loads, writes
// the JSON report to `report` and returns the exit status (0: no error).
int run_self_test(VelmoraApplication& application, HalvexApp& app, const std::filesystem::path& report,
                  int run_ms = 15000, bool frozen = false);

// Renders every page in both themes and both languages to PNG files in `dir`;
// returns the files written.
std::vector<std::filesystem::path> render_screenshots(HalvexApp& app, const std::filesystem::path& dir);

}  // namespace velmora::ui
