#include "ui/shell/self_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <optional>

#include "core/app/config.h"
#include "core/app/constants.h"
#include "core/network/ip_config.h"
#include "core/tools/lan_scan.h"
#include "core/tools/tool_kit.h"
#include "ui/features/ip_config_window.h"
#include "ui/features/public_location.h"
#include "ui/shell/application.h"
#include "ui/shell/halvex_app.h"
#include "ui/shell/ui_watchdog.h"
#include "ui/tools/browser_cleanup.h"
#include "ui/tools/network_devices.h"
#include "ui/tools/pdf_tools.h"
#include "ui/tools/speed_test.h"
#include "ui/tools/startup_manager.h"
#include "ui/tools/tool_tree.h"
#include "ui/tools/windows_update.h"
#include "ui/widgets/scroll_frame.h"

namespace velmora::ui {

namespace {
// The longest a screenshot waits for a page's result (the system page's
// temperatures time out after 9 s).
constexpr qint64 PAGE_RESULT_LIMIT_MS = 12000;

void settle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits until the page shows its result (its delayed loads included).
void settle_page(const Page* page) {
    settle();
    QElapsedTimer waited;
    waited.start();
    while (page && !page->settled() && waited.elapsed() < PAGE_RESULT_LIMIT_MS) pause(50);
    settle();
}

// The PDF tools window with three documents listed, placed as the kit places it on a
// screen the size of the main window (the offscreen screen is only 800 x 600).
std::optional<std::filesystem::path> render_pdf_tools(HalvexApp& app, const std::filesystem::path& file) {
    PdfTools* tools = open_pdf_tools(&app, app.app_services());
    const QString folder = QDir::toNativeSeparators(QDir::homePath() + "/Documents/");
    tools->add_paths({folder + "Rapport annuel 2025.pdf", folder + "Facture 2026-0427.pdf",
                      folder + QString::fromUtf8("Notice d’installation.pdf")});
    tools->list->item(0)->setSelected(true);
    settle();
    settle();
    QWidget* window = tools->window();
    const QSize screen = app.size();
    const tools::WindowGeometry fitted = tools::fit_window(980, std::nullopt, screen.width(), screen.height());
    const QSize wanted = window->sizeHint();
    const tools::WindowGeometry placed =
        tools::grow_to_content(fitted, wanted.width(), wanted.height(), screen.width(), screen.height());
    window->resize(placed.width, placed.height);
    settle();
    const bool saved = window->grab().save(QString::fromStdString(file.string()), "PNG");
    delete window;
    if (!saved) return std::nullopt;
    return file;
}
// The cleanup dialog after an analysis of this machine's own folders (it only
// reads them); an empty result is what this machine has.
std::optional<std::filesystem::path> render_browser_cleanup(HalvexApp& app, const std::filesystem::path& file) {
    BrowserCleanupDialog* dialog = nullptr;
    try {
        dialog = open_cleanup_tool(app);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    dialog->analyse();
    QElapsedTimer waited;
    waited.start();
    while (dialog->busy() && waited.elapsed() < PAGE_RESULT_LIMIT_MS) pause(50);
    settle();
    settle();
    const bool saved = dialog->grab().save(QString::fromStdString(file.string()), "PNG");
    delete dialog;
    if (!saved) return std::nullopt;
    return file;
}

// The IP configuration window with two adapters and a public IP, all fixed
// (documentation addresses), in the window's current theme and language.
std::optional<std::filesystem::path> render_ip_config(HalvexApp& app, const std::filesystem::path& file) {
    network::AdapterRecord wired;
    wired.description = "Intel(R) Ethernet Connection I219-V";
    wired.mac = "00:1B:21:3A:4F:5C";
    wired.dhcp = true;
    wired.ipv4 = {"192.0.2.24"};
    wired.ipv6 = {"fe80::1c2d:3e4f:5a6b:7c8d", "2001:db8:4f::24"};
    wired.gateway = {"192.0.2.1", "fe80::1"};
    wired.dns = {"192.0.2.1", "198.51.100.53"};
    network::AdapterRecord virtual_switch;
    virtual_switch.description = "Hyper-V Virtual Ethernet Adapter";
    virtual_switch.mac = "00:15:5D:01:02:03";
    virtual_switch.ipv4 = {"198.51.100.161"};
    virtual_switch.ipv6 = {"fe80::8d4a:2b1c:9e3f:7a60"};
    network::FixedIpConfigSource source({wired, virtual_switch});
    network::IpConfigSource* kept_source = app.services.ip_config_source;
    const std::string kept_ip = app.public_location->public_ip;
    app.services.ip_config_source = &source;
    app.public_location->public_ip = "203.0.113.24";
    app.open_ip_config_window();
    QElapsedTimer waited;
    waited.start();
    while (app.ip_config->reading && waited.elapsed() < PAGE_RESULT_LIMIT_MS) pause(20);
    settle();
    settle();
    QPointer<QWidget> window = app.ip_config->ip_config_window;
    const bool saved = window && window->grab().save(QString::fromStdString(file.string()), "PNG");
    delete window.data();
    settle();
    app.services.ip_config_source = kept_source;
    app.public_location->public_ip = kept_ip;
    if (!saved) return std::nullopt;
    return file;
}

// The speed test window in both themes, idle and after a run, side by side in
// one picture. The run is a fixed one, fed to the window as its worker would:
// nothing is measured.
std::optional<std::filesystem::path> render_speed_test(HalvexApp& app, const std::filesystem::path& file) {
    const std::string theme_before = app.theme;
    auto history = std::make_shared<tools::SpeedHistory>();
    tools::SpeedTestResult earlier;
    earlier.outcome = tools::SpeedTestResult::Outcome::complete;
    earlier.provider = tools::PROVIDER_MAIN;
    earlier.ping_ms = 21;
    earlier.download_mbps = 287.3;
    earlier.upload_mbps = 88.1;
    history->add("09:12", earlier);
    tools::SpeedTestResult run = earlier;
    run.ping_ms = 18;
    run.jitter_ms = 1.6;
    run.download_mbps = 312.4;
    run.upload_mbps = 94.7;

    std::vector<QImage> shots;
    for (const char* theme : {"dark", "light"}) {
        app.theme = theme;
        app.apply_theme_palette();
        SpeedTestWindow* window = open_speed_test(app, history);
        settle();
        shots.push_back(window->grab().toImage());
        window->running = true;
        window->apply(tools::speed_start_update());
        tools::SpeedUpdate measured;
        measured.ping = tools::format_ping(*run.ping_ms);
        measured.download = tools::format_rate(*run.download_mbps);
        window->apply(measured);
        window->finish(run);
        history->runs.pop_back();  // the next theme shows the same run
        settle();
        shots.push_back(window->grab().toImage());
        window->close();
        settle();
    }
    app.theme = theme_before;
    app.apply_theme_palette();
    const QSize cell = shots.front().size();
    QImage sheet(cell.width() * 2, cell.height() * 2, QImage::Format_RGB32);
    sheet.fill(Qt::black);
    {
        QPainter painter(&sheet);
        for (std::size_t i = 0; i < shots.size(); ++i)
            painter.drawImage(static_cast<int>(i % 2) * cell.width(), static_cast<int>(i / 2) * cell.height(),
                              shots[i]);
    }
    if (!sheet.save(QString::fromStdString(file.string()), "PNG")) return std::nullopt;
    return file;
}

// The network devices window listing a fixed set of neighbours.
std::optional<std::filesystem::path> render_network_devices(HalvexApp& app, const std::filesystem::path& file) {
    tools::FixedNeighbourSource neighbours({
        {"192.0.2.1", "3c-84-6a-12-9f-01", tools::DEVICE_DETECTED},
        {"192.0.2.17", "b8-27-eb-4d-22-17", tools::DEVICE_DETECTED},
        {"192.0.2.42", "f4-f5-d8-aa-10-42", tools::DEVICE_DETECTED},
        {"192.0.2.255", "ff-ff-ff-ff-ff-ff", tools::DEVICE_DETECTED},
        {"224.0.0.22", "01-00-5e-00-00-16", tools::DEVICE_DETECTED},
    });
    AppServices services = app.app_services();
    services.neighbours = &neighbours;
    services.port_probe = nullptr;  // nothing is tested from a screenshot
    NetworkDevices* devices = open_network_devices(&app, services);
    QPointer<QWidget> window = devices->window;
    QElapsedTimer waited;
    waited.start();
    while (window && devices->detecting && waited.elapsed() < PAGE_RESULT_LIMIT_MS) pause(20);
    if (window && devices->tree->topLevelItemCount() > 1) devices->tree->topLevelItem(1)->setSelected(true);
    settle();
    settle();
    const bool saved = window && window->grab().save(QString::fromStdString(file.string()), "PNG");
    delete window.data();
    settle();
    if (!saved) return std::nullopt;
    return file;
}
}  // namespace

std::optional<QSize> parse_window_size(const std::string& text) {
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return std::nullopt;
    auto side = [](const std::string& digits) -> std::optional<int> {
        if (digits.empty() || digits.size() > 5) return std::nullopt;
        for (char c : digits)
            if (c < '0' || c > '9') return std::nullopt;
        const int value = std::stoi(digits);
        if (value < 200 || value > 10000) return std::nullopt;
        return value;
    };
    const auto w = side(text.substr(0, x)), h = side(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return QSize(*w, *h);
}

int run_self_test(VelmoraApplication& application, HalvexApp& app, const std::filesystem::path& report, int run_ms,
                  std::optional<QSize> size) {
    try {
        application.collect_errors = true;
        const UiWatchdog watchdog;
        if (size) {
            app.setMinimumSize(1, 1);
            app.resize(*size);
        }
        for (const char* theme : {"dark", "light"}) {
            app.theme = theme;
            app.apply_theme_palette();
            app._build_style();
            for (const std::string& key : app.page_order) {
                app.show_page(key);
                settle();
            }
        }
        QTimer::singleShot(run_ms, &app, [&app] { app.deleteLater(); });
        QEventLoop loop;
        QObject::connect(&app, &QObject::destroyed, &loop, &QEventLoop::quit);
        Json out = Json::object();
        out["version"] = APP_VERSION;
        out["pages"] = app.page_order;
        loop.exec();
        Json errors = Json::array();
        for (const CaughtFailure& failure : application.errors) {
            errors.push_back({{"type", failure.type}, {"message", failure.message}, {"where", failure.where}});
        }
        out["errors"] = std::move(errors);
        out["frozen"] = watchdog.frozen();
        write_file_atomic(report, dump_json(out) + "\n");
        return application.errors.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        try {
            write_file_atomic(report, std::string("self-test failed: ") + e.what() + "\n");
        } catch (...) {
        }
        return 1;
    }
}

std::vector<std::filesystem::path> render_screenshots(HalvexApp& app, const std::filesystem::path& dir, QSize size) {
    std::filesystem::create_directories(dir);
    std::vector<std::filesystem::path> written;
    // An explicit minimum below the size: what the pages need can then never push
    // the window beyond the size asked for.
    app.setMinimumSize(1, 1);
    app.resize(size);
    app.show();
    settle();
    // Let the tick and the load sampler take their first readings.
    QEventLoop wait;
    QTimer::singleShot(1600, &wait, &QEventLoop::quit);
    wait.exec();
    for (const char* theme : {"dark", "light"}) {
        for (const char* lang : {"fr", "en"}) {
            app.theme = theme;
            app.lang = lang;
            app.apply_theme_palette();
            app.rebuild_layout("accueil");
            settle();
            const std::vector<std::string> keys = app.page_order;
            for (const std::string& key : keys) {
                app.show_page(key);
                settle_page(app.page_object(key));
                auto file = dir / (std::string(theme) + "-" + lang + "-" + key + ".png");
                if (app.grab().save(QString::fromStdString(file.string()), "PNG")) written.push_back(file);
            }
            // The processes page in its processor view, as the home page's CPU card opens it.
            {
                app.open_resource_processes("cpu");
                QEventLoop view;
                QTimer::singleShot(200, &view, &QEventLoop::quit);
                view.exec();
                settle();
                auto file = dir / (std::string(theme) + "-" + lang + "-processus-cpu.png");
                if (app.grab().save(QString::fromStdString(file.string()), "PNG")) written.push_back(file);
            }
            // The tool windows keep their own dark palette and French texts: one shot per
            // pass shows that the theme and the language leave them as they are.
            if (auto file = render_pdf_tools(app, dir / (std::string(theme) + "-" + lang + "-tool-pdf-tools.png"))) {
                written.push_back(*file);
            }
            // The cleanup dialog takes the program's theme.
            if (auto file =
                    render_browser_cleanup(app, dir / (std::string(theme) + "-" + lang + "-tool-browser-cleanup.png")))
                written.push_back(*file);
            // The IP configuration window follows the program's theme and language.
            if (auto file = render_ip_config(app, dir / (std::string(theme) + "-" + lang + "-ip-config.png"))) {
                written.push_back(*file);
            }
            // The advanced tools page scrolled to its end, where the context-menu card is.
            app.show_page("avances");
            settle();
            if (auto* scroll = app.findChild<ScrollFrame*>("advanced_scroll")) {
                scroll->yview_moveto(1.0);
                settle();
                auto file = dir / (std::string(theme) + "-" + lang + "-avances-menu.png");
                if (app.grab().save(QString::fromStdString(file.string()), "PNG")) written.push_back(file);
                scroll->yview_moveto(0.0);
            }
        }
    }
    // The tool windows: dark and in French whatever the theme and language.
    auto save_tool = [&](QWidget* window, const char* name) {
        if (!window) return;
        settle();
        settle();
        auto file = dir / name;
        if (window->grab().save(QString::fromStdString(file.string()), "PNG")) written.push_back(file);
        window->close();
        settle();
    };
    save_tool(open_startup_manager(app)->window, "tool-startup-manager.png");
    save_tool(open_windows_update(app)->window, "tool-windows-update.png");
    if (auto file = render_network_devices(app, dir / "tool-network-devices.png")) written.push_back(*file);
    // The IP configuration window under its plain name: the default dark theme, in French.
    std::error_code copied;
    if (std::filesystem::copy_file(dir / "dark-fr-ip-config.png", dir / "ip-config.png",
                                   std::filesystem::copy_options::overwrite_existing, copied))
        written.push_back(dir / "ip-config.png");
    if (auto file = render_pdf_tools(app, dir / "tool-pdf-tools.png")) written.push_back(*file);
    if (auto file = render_browser_cleanup(app, dir / "tool-browser-cleanup.png")) written.push_back(*file);
    if (auto file = render_speed_test(app, dir / "tool-speed-test.png")) written.push_back(*file);
    return written;
}

}  // namespace velmora::ui
