#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "core/app/path_fwd.h"

namespace velmora {
class Registry;
class SystemChecks;
struct PlanItem;
}  // namespace velmora

namespace velmora::ui {

class PageHost;

// What the diagnostic page does with administrator rights: install Visual C++
// runtimes and switch UAC, each as one job of the program's elevated runner,
// with its questions and outcome boxes. Where nothing can run elevated, every
// action says "Disponible sous Windows uniquement." before any question.
class DiagnosticActions {
public:
    // `refresh` runs the diagnostic again (forced, with its waiting text).
    DiagnosticActions(PageHost& host, SystemChecks& checks, Registry& registry, std::function<void()> refresh);

    // The whole plan of this machine (the install_all button).
    void run_vc_all_in_one();
    // One package (the action of a runtime row); a plan this machine refuses starts
    // nothing and shows nothing.
    void run_vc_runtime_installer(const std::string& version, const std::string& arch);
    // Question, job and outcome for a plan.
    void install_vc_packages(const std::vector<PlanItem>& plan);
    // Switches UAC on or off (the UAC card's buttons).
    void set_uac(bool enabled);

    // Where the installation reports are kept: <app data>/logs.
    std::filesystem::path logs_dir() const;

private:
    // The Windows-only box or the busy box, when one applies; true when it was shown.
    bool refused(const char* title);
    void info(const QString& title, const std::string& text);
    void error(const QString& title, const std::string& text);

    PageHost& host;
    SystemChecks& checks;
    Registry& registry;
    std::function<void()> refresh;
};

}  // namespace velmora::ui
