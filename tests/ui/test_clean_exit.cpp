// Closing the main window while a hidden child still runs: the window's end
// stops the child instead of waiting out its time-out, and leaves none behind.
#include <QElapsedTimer>
#include <QTest>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "core/app/shutdown_launcher.h"
#include "os/factory.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;

namespace {

// Runs `sleep 30` on the real launcher in place of whatever is asked (here the
// processes page's GPU reading), with the caller's options.
class SleepingLauncher : public Launcher {
public:
    std::unique_ptr<ChildProcess> popen_hidden(const std::vector<std::string>&, const LaunchOptions& o) override {
        return real->popen_hidden({"sleep", "30"}, o);
    }
    RunResult run_hidden(const std::vector<std::string>&, const LaunchOptions& o) override {
        return real->run_hidden({"sleep", "30"}, o);
    }

private:
    std::unique_ptr<Launcher> real = os::make_launcher();
};

// Our children named `sleep`, zombies included (a child not reaped is left behind too).
std::vector<long long> sleeping_children() {
    std::vector<long long> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const auto open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        long long parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && line.substr(open + 1, close - open - 1) == "sleep") {
            found.push_back(std::stoll(name));
        }
    }
    return found;
}

}  // namespace

class CleanExitTest : public QObject {
    Q_OBJECT
private slots:
    void closing_ends_the_hidden_child_within_a_second() {
        AppFixture f;
        SleepingLauncher sleeping;
        const CancelToken shutdown = CancelToken::make();
        ShutdownLauncher launcher(sleeping, shutdown);
        ui::AppServices services = f.services();
        services.launcher = &launcher;
        services.shutdown = shutdown;
        services.process_table = &f.process_table;
        auto app = std::make_unique<ui::HalvexApp>(std::move(services));
        // The first process load starts the GPU reading on a worker.
        QTRY_VERIFY_WITH_TIMEOUT(!sleeping_children().empty(), 15000);

        QElapsedTimer closing;
        closing.start();
        app->close();
        app.reset();
        const qint64 took = closing.elapsed();
        QVERIFY2(took < 1000, qPrintable(QString("the window took %1 ms to go").arg(took)));
        QVERIFY(shutdown.cancelled());
        QVERIFY(sleeping_children().empty());
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    CleanExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_clean_exit.moc"
