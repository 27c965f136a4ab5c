#pragma once

// A main window built on fakes: scripted launcher and dialogs, a temporary app
// data folder, the source tree's resources.
#include <QApplication>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/processes/process_control.h"
#include "os/factory.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"
#include "testing/fake_process_table.h"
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

// Process actions that run nothing: answers come from the fields, calls are
// recorded. details() is called from worker threads.
class FakeProcessControl : public processes::ProcessControl {
public:
    processes::StopResult stop_result{true, ""};
    processes::SuspendResult suspend_result = processes::SuspendResult::done;
    std::vector<long long> stopped, suspended;
    std::vector<std::string> revealed;

    void set_details(long long pid, Json details) {
        std::lock_guard<std::mutex> guard(lock);
        details_by_pid[pid] = std::move(details);
    }
    std::vector<long long> details_asked() const {
        std::lock_guard<std::mutex> guard(lock);
        return asked;
    }

    processes::StopResult stop(long long pid) override {
        stopped.push_back(pid);
        return stop_result;
    }
    processes::SuspendResult suspend(long long pid) override {
        suspended.push_back(pid);
        return suspend_result;
    }
    Result<Json> details(long long pid) override {
        std::lock_guard<std::mutex> guard(lock);
        asked.push_back(pid);
        auto found = details_by_pid.find(pid);
        if (found == details_by_pid.end()) return ErrorKind::gone_or_denied;
        return found->second;
    }
    void reveal_in_folder(const std::string& path) override { revealed.push_back(path); }

private:
    mutable std::mutex lock;
    std::map<long long, Json> details_by_pid;
    std::vector<long long> asked;
};

// The page object of `key`, as its class (the test fails on a wrong class).
template <class P>
P& page_of(ui::HalvexApp& app, const std::string& key) {
    P* page = dynamic_cast<P*>(app.page_object(key));
    if (!page) throw std::logic_error("no page " + key + " of that class");
    return *page;
}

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
        // Every web service on a closed loopback port; tests that fetch point
        // these at their fake servers and set an HTTP client.
        s.web_hosts.website = "https://127.0.0.1:9";
        for (std::string& base : s.web_hosts.echo) base = "https://127.0.0.1:9";
        for (std::string& base : s.web_hosts.geoip) base = "https://127.0.0.1:9";
        for (std::string* base : {&s.web_hosts.speed_test, &s.web_hosts.speed_latency_fallback,
                                  &s.web_hosts.speed_download_fallback})
            *base = "https://127.0.0.1:9";
        s.open_url = [this](const std::string& url) { opened_urls.push_back(url); };
        return s;
    }
    std::unique_ptr<ui::HalvexApp> make(bool self_test = false) {
        return std::make_unique<ui::HalvexApp>(services(self_test));
    }

    // The fake process table and actions, for the windows that use them.
    FakeProcessTable process_table;
    FakeProcessControl process_control;
    // A window with the fake process actions and, when `with_table`, the fake
    // process table (without it, loads do nothing).
    std::unique_ptr<ui::HalvexApp> make_with_processes(bool with_table = true) {
        ui::AppServices s = services();
        if (with_table) s.process_table = &process_table;
        s.process_control = &process_control;
        return std::make_unique<ui::HalvexApp>(std::move(s));
    }
};

}  // namespace velmora::testing
