#pragma once

// A main window built on fakes: scripted launcher and dialogs, a temporary app
// data folder, the source tree's resources.
#include <QApplication>

#include <memory>

#include "os/factory.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"
#include "testing/scripted_dialogs.h"
#include "ui/shell/halvex_app.h"

namespace velmora::testing {

class FakeDesktop : public DesktopPlatform {
public:
    std::optional<WorkArea> area = WorkArea{0, 0, 1920, 1040};
    void make_dpi_aware() override {}
    void set_app_user_model_id(const std::string&) override {}
    std::optional<WorkArea> work_area() override { return area; }
    bool is_admin() override { return false; }
};

struct AppFixture {
    TempDir data;
    ScriptedLauncher launcher;
    FakeEnvironment environment;
    FakeDesktop desktop;
    ScriptedDialogs dialogs;
    std::vector<std::string> opened_urls;

    ui::AppServices services(bool self_test = false) {
        ui::AppServices s;
        s.launcher = &launcher;
        s.environment = &environment;
        s.platform = &desktop;
        s.dialogs = &dialogs;
        s.resources = {VELMORA_SOURCE_RESOURCES, VELMORA_SOURCE_RESOURCES};
        s.app_data_dir = data.path() / "Kestrane" / "Velmora 2026";
        s.self_test = self_test;
        s.website_host = "http://127.0.0.1:9";
        s.open_url = [this](const std::string& url) { opened_urls.push_back(url); };
        return s;
    }
    std::unique_ptr<ui::HalvexApp> make(bool self_test = false) {
        return std::make_unique<ui::HalvexApp>(services(self_test));
    }
};

}  // namespace velmora::testing
