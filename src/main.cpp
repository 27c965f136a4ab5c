// Entry point: a normal start, the hidden self-test, or the screenshot mode.
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <string>
#include "core/app/platform.h"
#include "core/app/shutdown_launcher.h"

#include "core/diagnostic/checks.h"
#include "core/metrics/system_metrics.h"
#include "core/online/links.h"
#include "os/adapter_control_factory.h"
#include "os/elevation_factory.h"
#include "os/file_access_factory.h"
#include "os/factory.h"
#include "os/firewall_factory.h"
#include "os/http_client_factory.h"
#include "os/ip_config_factory.h"
#include "os/lan_scan_factory.h"
#include "os/linked.h"
#include "os/metrics_factory.h"
#include "os/process_control_factory.h"
#include "os/process_table_factory.h"
#include "os/registry_factory.h"
#include "os/shell_open_factory.h"
#include "os/startup_folders_factory.h"
#include "os/sysinfo_factory.h"
#include "os/uninstaller_factory.h"
#include "pdf/engine_factory.h"
#include "ui/base/qt_image_codec.h"
#include "ui/shell/application.h"
#include "ui/shell/halvex_app.h"
#include "ui/shell/self_test.h"
#include "ui/widgets/dialogs.h"

namespace {

// True when a Qt platform plugin is named explicitly, always on Windows, and elsewhere when
// DISPLAY or WAYLAND_DISPLAY is set. main uses a false result to switch the hidden modes to the
// offscreen plugin.
bool has_display() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return true;
#ifdef _WIN32
    return true;
#else
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
#endif
}

// Prints when the window first painted and quits: the start-up benchmark's probe.
class FirstPaintProbe : public QObject {
public:
    // Reacts only to the first Paint event. It prints the marker, flushes so a reading process
    // sees it at once, and queues the quit through a zero timer so it runs from the event loop
    // rather than inside the filter. The event is passed on unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen) {
            seen = true;
            std::printf("first-paint\n");
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

}  // namespace

// Parses three options, builds AppServices from the OS factories, then runs one of three modes:
// the self-test writing a report, screenshots into a folder, or the normal window loop. Unknown
// arguments are ignored here; an option missing its value exits with status 2.
int main(int argc, char** argv) {
    std::string self_test_path, screenshots_dir;
    bool self_test = false, screenshots = false;
    std::optional<QSize> window_size;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--self-test") == 0) {
            self_test = true;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "usage: velmora --self-test REPORT.json\n");
                return 2;
            }
            self_test_path = argv[++i];
        } else if (std::strcmp(argv[i], "--screenshots") == 0) {
            screenshots = true;
            if (i + 1 >= argc) {
                std::fprintf(stderr, "usage: velmora --screenshots DIR\n");
                return 2;
            }
            screenshots_dir = argv[++i];
        } else if (std::strcmp(argv[i], "--size") == 0) {
            // A missing value or one parse_window_size rejects exits with status 2. The size is
            // read only by the two hidden modes below.
            window_size = i + 1 < argc ? velmora::ui::parse_window_size(argv[++i]) : std::nullopt;
            if (!window_size) {
                std::fprintf(stderr, "usage: --size WIDTHxHEIGHT (for example 1280x720)\n");
                return 2;
            }
        }
    }
    // The hidden modes need no display.
    if ((self_test || screenshots) && !has_display()) qputenv("QT_QPA_PLATFORM", "offscreen");

    // Every hidden child ends when the main window goes (see AppServices::shutdown).
    const velmora::CancelToken shutdown = velmora::CancelToken::make();
    // The OS launcher is wrapped with the shutdown token; services and factories get the wrapper,
    // so os_launcher must outlive it.
    auto os_launcher = velmora::os::make_launcher();
    auto launcher = std::make_unique<velmora::ShutdownLauncher>(*os_launcher, shutdown);
    auto environment = velmora::os::make_environment();
    auto platform = velmora::os::make_desktop_platform();
    // DPI awareness is skipped for the self-test only; screenshot mode still sets it.
    if (!self_test) platform->make_dpi_aware();

    // The Qt application must exist before applicationDirPath below, which needs a
    // QCoreApplication instance.
    velmora::ui::VelmoraApplication application(argc, argv);
    velmora::ui::QtDialogs dialogs;
    const auto base_dir = velmora::path_from_utf8(QCoreApplication::applicationDirPath().toStdString());

    // AppServices receives raw pointers only; the unique_ptrs and stack objects that own those
    // objects stay in main's scope for the whole run.
    velmora::ui::AppServices services;
    services.launcher = launcher.get();
    services.shutdown = shutdown;
    services.environment = environment.get();
    services.platform = platform.get();
    services.dialogs = &dialogs;
    velmora::metrics::SystemMetrics system_metrics(velmora::os::make_native_counters(),
                                                   velmora::os::make_gpu_load_source(*launcher));
    services.metrics = &system_metrics;
    auto process_table = velmora::os::make_process_table();
    services.process_table = process_table.get();
    auto process_control = velmora::os::make_process_control(*launcher);
    services.process_control = process_control.get();
    auto system_info_source = velmora::os::make_system_info_source(*environment);
    services.system_info_source = system_info_source.get();
    // Temperature sources are made on demand with the caller's token, through the wrapped
    // launcher.
    services.temperature_sources = [launcher = launcher.get()](const velmora::CancelToken& cancel) {
        return velmora::os::make_temperature_sources(*launcher, cancel);
    };
    services.pdf_engine = velmora::pdf::make_pdf_engine();
    auto registry = velmora::os::make_system_registry();
    services.registry = registry.get();
    auto shell_open = velmora::os::make_shell_open();
    services.shell_open = shell_open.get();
    auto startup_folders = velmora::os::make_startup_folders(*environment);
    services.startup_folders = startup_folders.get();
    velmora::SystemChecks system_checks(*registry);
    services.system_checks = &system_checks;
    auto elevation = velmora::os::make_elevation();
    services.elevation = elevation.get();
    auto adapter_control = velmora::os::make_adapter_control(*launcher, *elevation, *platform);
    services.adapter_control = adapter_control.get();
    services.shutdown_tool = velmora::os::shutdown_tool();
    auto neighbours = velmora::os::make_neighbour_source(*launcher);
    services.neighbours = neighbours.get();
    auto port_probe = velmora::os::make_port_probe();
    services.port_probe = port_probe.get();
    auto ip_config_source = velmora::os::make_ip_config_source(*launcher);
    services.ip_config_source = ip_config_source.get();
    velmora::ui::QtImageCodec image_codec;
    auto programs = velmora::os::make_program_source(*launcher, *registry, *environment, &image_codec);
    services.programs = programs.get();
    services.linked = &velmora::os::linked;
    auto file_access = velmora::os::make_file_access();
    services.file_access = file_access.get();
    auto firewall_rules = velmora::os::make_firewall_rule_source(*launcher);
    services.firewall_rules = firewall_rules.get();
    services.resources = {base_dir / "resources", base_dir};
    services.app_data_dir = velmora::app_data_dir(*environment);
    // Both hidden modes count as self_test for the services, which also turns on the loopback-only
    // HTTP option below.
    services.self_test = self_test || screenshots;
    services.web_hosts = velmora::net::web_service_hosts(*environment);
    // The hidden modes reach no host beyond this machine.
    velmora::net::HttpClientOptions http_options;
    http_options.loopback_only = services.self_test;
    auto http_client = velmora::os::make_http_client(http_options);
    services.http_client = http_client.get();
    // Whatever asks, only https pages (and the Store's product page) reach the browser.
    services.open_url = [](const std::string& url) {
        if (velmora::online::openable_url(url)) QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
    };

    // Any exception while building the app or running the self-test (given 15000 and the optional
    // size) writes one failure line to the report path and exits 1.
    if (self_test) {
        try {
            auto* app = new velmora::ui::HalvexApp(services);
            return velmora::ui::run_self_test(application, *app, self_test_path, 15000, window_size);
        } catch (const std::exception& e) {
            // When the report file cannot be opened the failure is written nowhere, but the exit
            // status is still 1.
            FILE* out = std::fopen(self_test_path.c_str(), "w");
            if (out) {
                std::fprintf(out, "self-test failed: %s\n", e.what());
                std::fclose(out);
            }
            return 1;
        }
    }
    if (screenshots) {
        velmora::ui::HalvexApp app(services);
        // Uses 1280x800 when --size was not given; the exit status is 1 when no screenshot file
        // came back.
        auto files = velmora::ui::render_screenshots(app, screenshots_dir, window_size.value_or(QSize(1280, 800)));
        std::printf("Wrote %zu screenshots to %s\n", files.size(),
                    std::filesystem::absolute(screenshots_dir).string().c_str());
        return files.empty() ? 1 : 0;
    }
    velmora::ui::HalvexApp app(services);
    FirstPaintProbe probe;
    // The probe is installed only when VELMORA_EXIT_AFTER_FIRST_PAINT is set; as a local it
    // outlives the event loop below.
    if (qEnvironmentVariableIsSet("VELMORA_EXIT_AFTER_FIRST_PAINT")) app.installEventFilter(&probe);
    app.show();
    // Destroying the main window ends the loop, and exec's status becomes the process exit status.
    QObject::connect(&app, &QObject::destroyed, &application, &QCoreApplication::quit);
    return application.exec();
}
