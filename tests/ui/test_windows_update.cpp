// The Windows Update window: the search on its worker with a scripted
// PowerShell, the settings button through a fake shell, closing during a
// search, and the answer where there is no Windows.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include <atomic>
#include <thread>

#include "app_fixture.h"
#include "core/tools/tool_kit.h"
#include "core/tools/windows_update.h"
#include "testing/fake_shell_open.h"
#include "ui/shell/application.h"
#include "ui/tools/tool_button.h"
#include "ui/tools/windows_update.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::AppFixture;
using velmora::testing::FakeShellOpen;

namespace {

// Tests the Windows Update tool window through an Update helper, which builds and shows the app
// with a fake shell and opens the tool. It keeps the tool in a QPointer, so a test can see when
// the window has been destroyed. The fixture's launcher stands in for PowerShell: rules script the
// exit code, output, error text, a time-out, a blocking hook or a wait until cancelled. Tests
// drive the two buttons, then read the status label, the button state, the progress bar maximum (0
// while busy, 1 when idle) and the shell requests.
struct Update {
    AppFixture fixture;
    FakeShellOpen shell;
    std::unique_ptr<ui::HalvexApp> app;
    QPointer<ui::WindowsUpdateTool> tool;

    explicit Update(bool windows = true) {
        shell.windows = windows;
        ui::AppServices services = fixture.services();
        services.shell_open = &shell;
        app = std::make_unique<ui::HalvexApp>(services);
        app->show();
        tool = ui::open_windows_update(*app);
    }
    // This reads through the QPointer, so call it only while the tool still exists.
    QString status() const { return tool->status->text(); }
    std::size_t searches() const {
        std::size_t n = 0;
        // Only launches whose first argument is powershell.exe count as searches; empty argument
        // lists are skipped.
        for (const auto& call : fixture.launcher.calls()) n += !call.args.empty() && call.args[0] == "powershell.exe";
        return n;
    }
};

}  // namespace

class WindowsUpdateTest : public QObject {
    Q_OBJECT
private slots:
    void window_starts_idle();
    void search_results_data();
    void search_results();
    void one_search_at_a_time_with_the_moving_bar();
    void closing_during_a_search_ends_it();
    void quitting_during_a_search_ends_it();
    void settings_page_through_the_shell();
    void linux_starts_nothing();
};

// Opening the window only lays it out: the idle text, the button labels and colour, a still bar
// and the two labels, with no launch.
void WindowsUpdateTest::window_starts_idle() {
    Update u;
    QVERIFY(u.tool);
    QCOMPARE(u.tool->window->windowTitle(), QString("Velmora — Windows Update"));
    QCOMPARE(u.status(), QString("Aucune action en cours."));
    QCOMPARE(u.tool->search_button->text, QString("Vérifier les mises à jour"));
    QCOMPARE(u.tool->search_button->pixel_width(), button_pixel_width(24));
    QCOMPARE(u.tool->open_button->text, QString("Ouvrir Windows Update"));
    QCOMPARE(u.tool->open_button->color, std::string(GREEN));
    QCOMPARE(u.tool->progress->maximum(), 1);  // still
    QStringList texts;
    for (QLabel* label : u.tool->window->findChildren<QLabel*>()) texts << label->text();
    QVERIFY(texts.contains("ÉTAT DE WINDOWS UPDATE"));
    QVERIFY(texts.contains("Velmora vérifie uniquement la disponibilité. L’installation reste gérée par Windows."));
    // This gives a search wrongly started on opening time to reach the launcher before the count
    // is read.
    QTest::qWait(50);
    QCOMPARE(u.fixture.launcher.call_count(), std::size_t(0));  // nothing runs until asked
}

// Each row scripts one PowerShell result and the status it must produce. A Count of 0 or empty
// output means up to date, and a positive Count gives the pending number. A non-zero exit shows
// the error text, with the trailing CR/LF dropped, or a stock message when there is none.
void WindowsUpdateTest::search_results_data() {
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<bool>("timeout");
    QTest::addColumn<QString>("message");
    QTest::newRow("up to date") << 0 << "{\"Count\":0}"
                                << "" << false << "Windows est à jour.";
    QTest::newRow("three pending") << 0 << "{\"Count\":3}"
                                   << "" << false
                                   << "3 mise(s) à jour disponible(s). Ouvrez Windows Update pour les consulter.";
    QTest::newRow("empty output") << 0 << ""
                                  << "" << false << "Windows est à jour.";
    QTest::newRow("failed without text") << 1 << ""
                                         << "" << false
                                         << "Vérification indisponible : La recherche Windows Update a échoué.";
    QTest::newRow("failed with text") << 1 << ""
                                      << "Accès refusé.\r\n"
                                      << false << "Vérification indisponible : Accès refusé.";
    // The exit code here is 0, so the time-out message has to come from the time-out flag rather
    // than from the exit code.
    QTest::newRow("time-out") << 0 << ""
                              << "" << true << "Vérification indisponible : Windows Update n’a pas répondu en 35 s.";
}

// Whatever the result, the tool returns to idle, and the first launch carries exactly
// windows_update_command.
void WindowsUpdateTest::search_results() {
    QFETCH(int, exit_code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, timeout);
    QFETCH(QString, message);
    Update u;
    // when returns a rule that can still be changed, which is how the time-out flag is added after
    // creation.
    auto& rule = u.fixture.launcher.when("powershell.exe", {exit_code, out.toStdString(), err.toStdString()});
    rule.timeout = timeout;
    u.tool->search_button->click();
    QTRY_COMPARE(u.status(), message);
    QVERIFY(u.tool->search_button->enabled);  // usable again
    QVERIFY(!u.tool->searching);
    QCOMPARE(u.tool->progress->maximum(), 1);
    QCOMPARE(u.fixture.launcher.calls().front().args, windows_update_command());
}

// The hook blocks the search so that the busy state can be checked. While it hangs, both a click
// and a direct start_search must not launch again. After the release, the same button starts a
// second search.
void WindowsUpdateTest::one_search_at_a_time_with_the_moving_bar() {
    Update u;
    std::atomic<bool> release{false};
    // Let the scripted search end whatever happens, so that the window can be closed.
    struct Release {
        std::atomic<bool>& flag;
        // A failed QTest macro returns from the test early, so the flag is set from a destructor;
        // otherwise the hook would spin forever and the window could not close.
        ~Release() { flag = true; }
    } release_at_end{release};
    auto& rule = u.fixture.launcher.when("powershell.exe", {0, "{\"Count\":1}", ""});
    // The hook polls every 2 ms off the GUI thread, which keeps the test free to check the label
    // while the search hangs.
    rule.on_call = [&release](const std::vector<std::string>&) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    u.tool->search_button->click();
    QCOMPARE(u.status(), QString("Recherche Windows Update en cours… Cette opération peut prendre quelques secondes."));
    QVERIFY(!u.tool->search_button->enabled);
    QCOMPARE(u.tool->progress->maximum(), 0);  // the moving bar
    u.tool->search_button->click();            // disabled: ignored
    u.tool->start_search();                    // and refused while one runs
    // The 30 ms pause leaves time for a second launch to appear if either refused start had got
    // through.
    QTRY_COMPARE(u.searches(), std::size_t(1));
    QTest::qWait(30);
    QCOMPARE(u.searches(), std::size_t(1));
    release = true;
    QTRY_COMPARE(u.status(), QString("1 mise(s) à jour disponible(s). Ouvrez Windows Update pour les consulter."));
    QVERIFY(u.tool->search_button->enabled);

    u.tool->search_button->click();  // and it can be repeated
    QTRY_COMPARE(u.searches(), std::size_t(2));
    QTRY_VERIFY(u.tool->search_button->enabled);
}

// With until_cancelled, the scripted child runs until the tool cancels it. Closing the window must
// therefore end the child rather than wait, and both the window and the tool must be gone well
// within 10 s.
void WindowsUpdateTest::closing_during_a_search_ends_it() {
    Update u;
    u.fixture.launcher.when("powershell.exe").until_cancelled = true;
    u.tool->search_button->click();
    QTRY_COMPARE(u.searches(), std::size_t(1));
    // Taken before closing, so the window's destruction can still be watched on its own.
    QPointer<QWidget> window = u.tool->window.data();
    QElapsedTimer timer;
    timer.start();
    window->close();
    QTRY_VERIFY(window.isNull());
    QVERIFY(u.tool.isNull());
    QVERIFY2(timer.elapsed() < 10000, "the search's child was ended, not waited for");
}

// The tool must be null right after the reset, with no event-loop turn, and the reset must not
// block on the pending search.
void WindowsUpdateTest::quitting_during_a_search_ends_it() {
    Update u;
    u.fixture.launcher.when("powershell.exe").until_cancelled = true;
    u.tool->search_button->click();
    QTRY_COMPARE(u.searches(), std::size_t(1));
    QElapsedTimer timer;
    timer.start();
    u.app.reset();  // the main window goes, and its tool windows with it
    QVERIFY(u.tool.isNull());
    QVERIFY2(timer.elapsed() < 10000, "quitting did not wait for the search");
}

void WindowsUpdateTest::settings_page_through_the_shell() {
    Update u;
    u.tool->open_button->click();
    QTRY_COMPARE(u.status(), QString("Windows Update a été ouvert."));
    QCOMPARE(u.shell.requests().size(), std::size_t(1));
    QCOMPARE(u.shell.requests()[0].file, std::string("ms-settings:windowsupdate"));

    // Scripted after the first click, so that click succeeds and only the next one reports the
    // failure text.
    u.shell.fail("ms-settings:windowsupdate", {ShellOpenError::Code::failed, 1155, "Aucune application associée."});
    u.tool->open_button->click();
    QTRY_COMPARE(u.status(), QString("Impossible d’ouvrir Windows Update : Aucune application associée."));
}

// Without Windows, both buttons answer at once with a platform message, and neither the launcher
// nor the shell is ever called.
void WindowsUpdateTest::linux_starts_nothing() {
    Update u(false);
    u.tool->search_button->click();
    QCOMPARE(u.status(), QString("Vérification indisponible : Disponible uniquement sous Windows."));
    QVERIFY(u.tool->search_button->enabled);
    u.tool->open_button->click();
    QCOMPARE(u.status(), QString("Impossible d’ouvrir Windows Update : Disponible uniquement sous Windows."));
    QTest::qWait(50);
    QCOMPARE(u.fixture.launcher.call_count(), std::size_t(0));
    QVERIFY(u.shell.requests().empty());
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    WindowsUpdateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_windows_update.moc"
