/*
 * Tests the dashboard's shutdown card: the chosen delay, its menu, the hover and pressed looks,
 * the confirmation question, and the exact arguments passed to the Windows or Linux shutdown tool.
 * Home builds a shown window with a chosen language and tool. The fixture's launcher records every
 * program start, and tool_calls keeps only the starts of the two tool paths. Dialog answers are
 * scripted through the fixture, and non-zero exit codes must produce an error dialog.
 */
#include <QMenu>
#include <QTest>

#include "app_fixture.h"
#include "core/metrics/shutdown.h"
#include "ui/pages/dashboard.h"
#include "ui/pages/shutdown_panel.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;

namespace {

using Kind = metrics::ShutdownTool::Kind;
// These paths both configure the tool and filter the launcher's calls, so the two uses must match.
constexpr const char* WINDOWS_TOOL = "C:\\Windows\\system32\\shutdown.exe";
constexpr const char* LINUX_TOOL = "/usr/sbin/shutdown";

struct Home {
    AppFixture fixture;
    std::unique_ptr<ui::HalvexApp> app;

    // The language is written before the window is built, because it is read only during
    // construction.
    Home(const char* lang, std::optional<metrics::ShutdownTool> tool) {
        velmora::testing::write_text(fixture.services().app_data_dir / "config.json",
                                     std::string(R"({"language":")") + lang + "\"}");
        ui::AppServices services = fixture.services();
        services.shutdown_tool = std::move(tool);
        app = std::make_unique<ui::HalvexApp>(services);
        // Showing and sizing the window, then waiting, lets the card lay out so its canvas has a
        // height and the button has bounds.
        app->resize(1500, 900);
        app->show();
        QTest::qWait(30);
    }
    ui::ShutdownPanel& panel() { return *velmora::testing::page_of<ui::Dashboard>(*app, "accueil").shutdown; }
    // The shutdown tool's calls (the launcher records every program started).
    std::vector<std::vector<std::string>> tool_calls() {
        std::vector<std::vector<std::string>> calls;
        for (const auto& call : fixture.launcher.calls()) {
            // Checks both paths whatever the tool kind, so any start of either tool counts.
            if (!call.args.empty() && (call.args[0] == WINDOWS_TOOL || call.args[0] == LINUX_TOOL))
                calls.push_back(call.args);
        }
        return calls;
    }
};

// Converts the recorded arguments so they can be compared with a QStringList row.
QStringList qlist(const std::vector<std::string>& args) {
    QStringList out;
    for (const auto& a : args) out << QString::fromStdString(a);
    return out;
}

}  // namespace

class ShutdownPanelTest : public QObject {
    Q_OBJECT
private slots:
    void card_shows_the_choice_and_menu() {
        Home home("fr", metrics::ShutdownTool{Kind::windows, WINDOWS_TOOL});
        ui::ShutdownPanel& p = home.panel();
        QVERIFY(p.shutdown_canvas);
        QCOMPARE(p.shutdown_canvas->height(), 86);
        // The default delay is "1 heure", and the card draws it together with the button and the
        // "Dans :" label.
        QCOMPARE(p.shutdown_choice_var, std::string("1 heure"));
        QVERIFY(!p.shutdown_canvas->find_text("1 heure").empty());
        QVERIFY(!p.shutdown_canvas->find_text("Programmer").empty());
        QVERIFY(!p.shutdown_canvas->find_text("Dans :").empty());

        QMenu* menu = p.open_choice_menu();
        QVERIFY(menu);
        QStringList labels;
        for (QAction* action : menu->actions()) labels << action->text();
        QCOMPARE(labels, (QStringList{"5 min", "1 heure", "2 heures", "4 heures", "Annuler"}));
        // The third action is "2 heures". Triggering it updates both the stored choice and the
        // drawn text.
        menu->actions().at(2)->trigger();
        QCOMPARE(p.shutdown_choice_var, std::string("2 heures"));
        QVERIFY(!p.shutdown_canvas->find_text("2 heures").empty());
        menu->close();

        // Hover and the pressed look of the button, then the choice runs.
        QVERIFY(p.shutdown_program_bounds);
        const Bounds b = *p.shutdown_program_bounds;
        // The press goes to the button's centre, computed from its bounds.
        const QPointF centre((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);
        p.handle_motion(centre);
        QVERIFY(p.shutdown_hover == "program");
        p.handle_press(centre);
        QVERIFY(p.shutdown_pressed == "program");
        QVERIFY(home.fixture.dialogs.shown.empty());  // the question comes after the pressed look
        // The question is shown only once the pressed look has cleared. No answer is scripted, so
        // it reads as no.
        QTRY_VERIFY(!p.shutdown_pressed);
        QCOMPARE(home.fixture.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(home.fixture.dialogs.shown[0].kind, QString("yes_no"));
        QCOMPARE(home.fixture.dialogs.shown[0].title, QString("Extinction PC"));
        p.handle_leave();
        QVERIFY(!p.shutdown_hover);
        QVERIFY(home.tool_calls().empty());  // answered no
    }

    void choice_runs_the_tool_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("args");

        // Tool kinds are stored as int because the data columns are typed, and the test casts them
        // back.
        const int win = static_cast<int>(Kind::windows), lin = static_cast<int>(Kind::linux);
        QTest::newRow("cancel then schedule") << "fr" << win << "Annuler" << true << 0
                                              << "Annuler l'extinction programmée ?" << QStringList{WINDOWS_TOOL, "-a"};
        // Choices stay the French labels even in English, so the English question contains "2
        // heures". Windows takes seconds: 2 h gives 7200 and 1 h gives 3600.
        QTest::newRow("english 2 heures")
            << "en" << win << "2 heures" << true << 0 << "Schedule forced shutdown in 2 heures?"
            << QStringList{WINDOWS_TOOL, "-s", "-f", "-t", "7200"};
        QTest::newRow("no starts nothing") << "fr" << win << "5 min" << false << 0
                                           << "Programmer l'extinction forcée du PC dans 5 min ?" << QStringList{};
        QTest::newRow("second schedule refused")
            << "fr" << win << "1 heure" << true << 1190 << "Programmer l'extinction forcée du PC dans 1 heure ?"
            << QStringList{WINDOWS_TOOL, "-s", "-f", "-t", "3600"};
        QTest::newRow("cancel with nothing pending") << "en" << win << "Annuler" << true << 1116
                                                     << "Cancel scheduled shutdown?" << QStringList{WINDOWS_TOOL, "-a"};
        // Linux takes minutes with a plus sign: 2 h gives +120 and 5 min gives +5. Cancelling uses
        // -c on Linux and -a on Windows.
        QTest::newRow("linux 2 heures") << "fr" << lin << "2 heures" << true << 0
                                        << "Programmer l'extinction forcée du PC dans 2 heures ?"
                                        << QStringList{LINUX_TOOL, "-P", "+120"};
        QTest::newRow("linux 5 min") << "en" << lin << "5 min" << true << 0 << "Schedule forced shutdown in 5 min?"
                                     << QStringList{LINUX_TOOL, "-P", "+5"};
        QTest::newRow("linux cancel") << "fr" << lin << "Annuler" << true << 0 << "Annuler l'extinction programmée ?"
                                      << QStringList{LINUX_TOOL, "-c"};
    }
    void choice_runs_the_tool() {
        QFETCH(QString, lang);
        QFETCH(int, kind);
        QFETCH(QString, choice);
        QFETCH(bool, yes);
        QFETCH(int, exit_code);
        QFETCH(QString, question);
        QFETCH(QStringList, args);
        const Kind tool_kind = static_cast<Kind>(kind);
        Home home(lang.toUtf8().constData(),
                  metrics::ShutdownTool{tool_kind, tool_kind == Kind::windows ? WINDOWS_TOOL : LINUX_TOOL});
        // Every launch gets this exit code, plus an error text only when the code is non-zero.
        home.fixture.launcher.set_default({exit_code, "", exit_code ? "Refused by the system." : ""});
        // A single scripted answer to the confirmation question.
        home.fixture.dialogs.yes_no_answers = {yes};
        ui::ShutdownPanel& p = home.panel();
        p.choose(choice.toStdString());
        p.run_dashboard_shutdown_choice();

        auto& shown = home.fixture.dialogs.shown;
        QCOMPARE(shown.at(0).kind, QString("yes_no"));
        QCOMPARE(shown.at(0).title, QString("Extinction PC"));
        QCOMPARE(shown.at(0).text, question);
        // Waits for the run only when a call is expected. The short wait then lets any extra call
        // appear before the calls are counted.
        if (!args.isEmpty()) QTRY_COMPARE(p.tool_runs_finished, 1);
        QTest::qWait(20);
        const auto calls = home.tool_calls();
        QCOMPARE(calls.size(), std::size_t(args.isEmpty() ? 0 : 1));
        if (!args.isEmpty()) QCOMPARE(qlist(calls[0]), args);
        // Exit code 0 adds no dialog. Any other code adds an error naming the code and the tool's
        // text.
        if (exit_code == 0) {
            QCOMPARE(shown.size(), std::size_t(1));
        } else {
            QCOMPARE(shown.size(), std::size_t(2));
            QCOMPARE(shown[1].kind, QString("error"));
            QCOMPARE(shown[1].title, QString("Extinction PC"));
            QVERIFY2(shown[1].text.contains(QString::number(exit_code)), qPrintable(shown[1].text));
            QVERIFY(shown[1].text.contains("Refused by the system."));
        }
    }

    void without_a_tool_says_so() {
        // Without a tool, a confirmed choice ends in a fixed error and nothing is started.
        Home home("en", std::nullopt);
        home.fixture.dialogs.yes_no_answers = {true};
        home.panel().run_dashboard_shutdown_choice();
        auto& shown = home.fixture.dialogs.shown;
        QCOMPARE(shown.size(), std::size_t(2));
        QCOMPARE(shown[1].kind, QString("error"));
        QCOMPARE(shown[1].text, QString("No shutdown tool is available on this system."));
        QVERIFY(home.tool_calls().empty());
    }
};

int main(int argc, char** argv) {
    // Offscreen is selected before the application object is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velmora::ui::VelmoraApplication app(argc, argv);
    ShutdownPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_shutdown_panel.moc"
