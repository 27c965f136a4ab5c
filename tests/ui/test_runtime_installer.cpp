// The runtime installer and the UAC switch through the window's elevated job
// runner: questions, the one-job rule, outcome boxes, the report kept in the
// logs, and a close while a job runs. Nothing is elevated: a FakeElevation
// decodes each command and answers it.
#include <QTest>

#include <chrono>
#include <filesystem>

#include "core/diagnostic/velmora_windows.h"
#include "diagnostic_fixture.h"
#include "ui/features/maintenance_jobs.h"
#include "ui/shell/application.h"

using namespace velmora;
using namespace velmora::ui;
using velmora::testing::DiagnosticFixture;
using velmora::testing::FakeElevation;

namespace {

// Key holding EnableLUA in the local-machine hive. Tests seed or change it through the fixture's
// registry.
const char* UAC_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

std::vector<PlanItem> plan_of(const std::vector<std::pair<const char*, const char*>>& packages) {
    std::vector<PlanItem> plan;
    for (const auto& [version, arch] : packages) {
        plan.push_back({version, arch, std::string("https://aka.ms/") + version + arch, "/q"});
    }
    return plan;
}

// Writes the report the runtime script would have written, where it would have written it.
void write_report(const FakeElevation::Call& call, const std::string& json) {
    // Both paths are read from literals the decoded script assigns. The report therefore lands
    // exactly where the installer will look for it.
    const std::string report = velmora::testing::assigned_literal(call.decoded->script, "report");
    const std::string folder = velmora::testing::assigned_literal(call.decoded->script, "folder");
    // Nothing ran the script, so the folder is created here before the report is written.
    std::filesystem::create_directories(path_from_utf8(folder));
    // A UTF-8 byte-order mark is prepended. The completed-install test expects the copy in the
    // logs to keep it byte for byte.
    velmora::testing::write_text(path_from_utf8(report), "\xEF\xBB\xBF" + json);
}

// An outcome of kind `ended` with the given exit code and an empty last field.
ElevatedExit ended(int code) {
    return {ElevatedExit::Kind::ended, code, {}};
}

// The error_code overload turns a missing folder into an empty list instead of an exception. The
// declined test relies on this when no logs folder was ever made.
std::vector<std::filesystem::path> logs_in(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) files.push_back(entry.path());
    return files;
}

}  // namespace

class RuntimeInstallerTest : public QObject {
    Q_OBJECT
private slots:
    // No yes/no answers are queued. Both questions are shown, and neither may lead to an elevated
    // call or leave the window busy.
    void no_answer_runs_nothing() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        // An AMD64 machine makes the all-in-one list include x64 packages, as the question text
        // below shows.
        f.environment.vars["PROCESSOR_ARCHITECTURE"] = "AMD64";
        page.actions().run_vc_all_in_one();
        QCOMPARE(f.boxes("yes_no").size(), 1u);
        const auto question = f.boxes("yes_no")[0];
        QCOMPARE(question.title, QString("Visual C++"));
        QVERIFY(question.text.startsWith(QString::fromUtf8(
            "Télécharger et installer depuis Microsoft :\n2005 x86, 2005 x64, 2008 x86, 2008 x64, 2010 x86")));
        // The package list ends with "2015-2022 x64", followed by a blank line before the rest of
        // the text.
        QVERIFY(question.text.contains("2015-2022 x64\n\n"));
        page.actions().set_uac(true);
        QCOMPARE(f.boxes("yes_no").size(), 2u);
        QCOMPARE(f.boxes("yes_no")[1].title, QString("UAC Windows"));
        // The pause gives any queued job time to reach the fake before checking that none did.
        QTest::qWait(300);
        QVERIFY(f.elevation.calls().empty());
        QVERIFY(!app->_maintenance_busy());
    }

    void one_job_at_a_time_and_busy_first() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        // hold() keeps the first elevated call pending, so the job stays running until release().
        f.elevation.hold();
        f.dialogs.yes_no_answers = {true};
        page.actions().run_vc_runtime_installer("2015-2022", "x64");
        // Busy is set as soon as the job starts, before the fake has even received the call.
        QVERIFY(app->_maintenance_busy());
        QTRY_COMPARE(f.elevation.held(), 1u);
        // Every other request gets the busy box before any question.
        const std::size_t questions = f.boxes("yes_no").size();
        page.actions().run_vc_all_in_one();
        page.actions().set_uac(false);
        // While busy, a direct start returns false, and its finish step must never run.
        QVERIFY(!app->start_maintenance_job("exit 0", [](const JobResult&) { QFAIL("a second job ran"); }));
        QCOMPARE(f.boxes("yes_no").size(), questions);
        const auto infos = f.boxes("info");
        // Three rejected requests give three identical busy boxes: the all-in-one, the UAC switch
        // and the direct start.
        QCOMPARE(infos.size(), 3u);
        for (const auto& box : infos) {
            QCOMPARE(box.title, QString("Velmora"));
            QCOMPARE(box.text, QString::fromUtf8("Une opération est déjà en cours."));
        }
        // After release, the held call ends with the fake's default outcome. That outcome is one
        // error box, and exactly one elevated call was made overall.
        f.elevation.release();
        QTRY_VERIFY(!app->_maintenance_busy());
        QTRY_COMPARE(f.boxes("error").size(), 1u);
        QCOMPARE(f.elevation.calls().size(), 1u);
    }

    void finish_step_may_start_the_next_job() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        std::vector<int> codes;
        int next = 0;
        // Each call ends with the next code, so the first job gets 1 and the second gets 2.
        f.elevation.respond = [&](const FakeElevation::Call&) { return ended(++next); };
        app->start_maintenance_job("exit 1", [&](const JobResult& first) {
            codes.push_back(first.code);
            // Busy is already cleared when the finish step runs, so a new job started from inside
            // it is accepted.
            QVERIFY(!app->_maintenance_busy());
            QVERIFY(
                app->start_maintenance_job("exit 2", [&](const JobResult& second) { codes.push_back(second.code); }));
        });
        QTRY_COMPARE(codes.size(), 2u);
        QCOMPARE(codes, (std::vector<int>{1, 2}));
    }

    void declined_install_says_so_with_its_code() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        f.elevation.respond = [](const FakeElevation::Call&) {
            // A declined elevation with code 1223. The box shows that code, and no report exists
            // to copy.
            return ElevatedExit{ElevatedExit::Kind::declined, 1223, ""};
        };
        f.dialogs.yes_no_answers = {true};
        page.actions().install_vc_packages(plan_of({{"2013", "x86"}}));
        QTRY_COMPARE(f.boxes("error").size(), 1u);
        const auto box = f.boxes("error")[0];
        QCOMPARE(box.title, QString("Visual C++"));
        QCOMPARE(box.text, QString::fromUtf8("Installation incomplète ou annulée\n\nCode : 1223"));
        QVERIFY(f.boxes("info").empty());
        // No report was written, so no log copy appears.
        QVERIFY(logs_in(f.services().app_data_dir / "logs").empty());
    }

    void foreign_signer_fails_that_package() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        f.elevation.respond = [](const FakeElevation::Call& call) {
            // The x64 entry has a null code and a message. The box shows it as "Échec — " followed
            // by that message, while x86 reads "Installé".
            write_report(call,
                         "[{\"name\":\"2015-2022 x86\",\"status\":\"installed\",\"code\":0,\"message\":\"\"},"
                         "{\"name\":\"2015-2022 x64\",\"status\":\"error\",\"code\":null,"
                         "\"message\":\"Signature Microsoft valide absente. Installation refusee.\"}]");
            // A nonzero exit with a report still yields the "incomplète" error box, and it lists
            // each package and the log path.
            return ended(1);
        };
        f.dialogs.yes_no_answers = {true};
        page.actions().install_vc_packages(plan_of({{"2015-2022", "x86"}, {"2015-2022", "x64"}}));
        QTRY_COMPARE(f.boxes("error").size(), 1u);
        const QString text = f.boxes("error")[0].text;
        QVERIFY(text.startsWith(QString::fromUtf8("Installation incomplète ou annulée\n\n2015-2022 x86 : Installé\n")));
        QVERIFY(text.contains(
            QString::fromUtf8("2015-2022 x64 : Échec — Signature Microsoft valide absente. Installation refusee.")));
        QVERIFY(text.contains("Journal : "));
    }

    void completed_install_keeps_its_report_and_clears_the_cache() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        // The page's own runs stay away from the checks, so only the installer touches the cache.
        int runs = 0;
        // The stub returns no rows. The check at the end reads page.diagnostic_runs, not this
        // counter.
        page.run_checks = [&runs](const std::string&, bool, double) {
            ++runs;
            return std::vector<CheckRow>{};
        };
        // This first read fills the cache with an empty list. The registry entry added next can
        // only show up if the install empties that cache.
        QCOMPARE(f.checks.get_vc_uninstall_entries().size(), 0u);
        f.registry.set(RegistryHive::local_machine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{vc}",
                       "DisplayName", RegistryValue::string("Microsoft Visual C++ 2013 Redistributable (x64)"));
        std::string script;
        const std::string json =
            "[{\"name\":\"2013 x86\",\"status\":\"installed\",\"code\":0,\"message\":\"\"},"
            "{\"name\":\"2013 x64\",\"status\":\"restart_required\",\"code\":3010,\"message\":\"\"},"
            "{\"name\":\"2015-2022 x86\",\"status\":\"installed\",\"code\":0,\"message\":\"\"}]";
        f.elevation.respond = [&](const FakeElevation::Call& call) {
            script = call.decoded->script;
            write_report(call, json);
            // Exit 3010 with every package installed or restart_required counts as completed. The
            // restart_required entry reads "Installé — redémarrage requis".
            return ended(3010);
        };
        f.dialogs.yes_no_answers = {true};
        // Loading the health page gives diagnostic_runs a baseline before the install.
        app->show_page("sante");
        QTRY_VERIFY(page.diagnostic_loaded);
        const int before = page.diagnostic_runs;
        page.actions().install_vc_packages(plan_of({{"2013", "x86"}, {"2013", "x64"}, {"2015-2022", "x86"}}));
        QTRY_COMPARE(f.boxes("info").size(), 1u);
        const auto box = f.boxes("info")[0];
        QCOMPARE(box.title, QString("Visual C++"));
        QVERIFY(box.text.startsWith(
            QString::fromUtf8("Installation terminée\n\n2013 x86 : Installé\n2013 x64 : Installé — redémarrage requis\n"
                              "2015-2022 x86 : Installé\n\nJournal : ")));

        // The report went to the admin-only folder, and a copy to the logs.
        const std::string folder = velmora::testing::assigned_literal(script, "folder");
        // The report folder sits directly in the fixture's program files folder, and its name
        // starts with "Velmora-VC-".
        QVERIFY(path_from_utf8(folder).parent_path() == f.program_files.path());
        QVERIFY(path_from_utf8(folder).filename().string().rfind("Velmora-VC-", 0) == 0);
        const auto logs = logs_in(f.services().app_data_dir / "logs");
        // Exactly one copy, named visual-cpp-*.json, holding the report's bytes, BOM included. The
        // box ends with its path.
        QCOMPARE(logs.size(), 1u);
        QVERIFY(logs[0].filename().string().rfind("visual-cpp-", 0) == 0);
        QCOMPARE(logs[0].extension().string(), std::string(".json"));
        QCOMPARE(velmora::testing::read_text(logs[0]), "\xEF\xBB\xBF" + json);
        QVERIFY(box.text.endsWith(QString::fromStdString(path_to_utf8(logs[0]))));
        // The cache was emptied (the new entry shows) and a refresh started.
        QCOMPARE(f.checks.get_vc_uninstall_entries().size(), 1u);
        // Exactly one refresh followed the install.
        QCOMPARE(page.diagnostic_runs, before + 1);
    }

    void uac_same_value_starts_no_job() {
        DiagnosticFixture f;
        f.registry.set(RegistryHive::local_machine, UAC_KEY, "EnableLUA", RegistryValue::dword(0));
        auto app = f.make_diagnostic();
        // EnableLUA is stored as 0, so asking to disable UAC finds nothing to change. There is an
        // info box, no question and no elevated call.
        velmora::testing::diagnostic_of(*app).actions().set_uac(false);
        QCOMPARE(f.boxes("info").size(), 1u);
        QCOMPARE(f.boxes("info")[0].title, QString("UAC Windows"));
        QCOMPARE(f.boxes("info")[0].text,
                 QString::fromUtf8("Ce réglage est déjà enregistré. Si vous venez de le modifier, redémarrez Windows "
                                   "pour l’appliquer."));
        QVERIFY(f.boxes("yes_no").empty());
        QTest::qWait(300);
        QVERIFY(f.elevation.calls().empty());
    }

    // Success needs both exit code 0 and a fresh read showing the requested value. "verified"
    // meets both. "code 0 but the old value" reads 0 after asking for 1. "nothing stored" reads
    // None: an absent value is not taken as already matching, so the job still runs. "written but
    // the script failed" reads the wanted 0 but ended with code 2.
    void uac_success_needs_the_script_and_a_fresh_read() {
        const struct {
            const char* name;
            std::optional<std::uint32_t> stored;
            bool enable;
            int code;
            bool flip;
            const char* expected_read;
        } cases[] = {
            {"verified", 0, true, 0, true, nullptr},
            {"code 0 but the old value", 0, true, 0, false, "EnableLUA : 0"},
            {"nothing stored, nothing read", std::nullopt, false, 0, false, "EnableLUA : None"},
            {"written but the script failed", 1, false, 2, true, "EnableLUA : 0"},
        };
        for (const auto& c : cases) {
            // A fresh fixture per case keeps registry values, boxes and calls from carrying over.
            DiagnosticFixture f;
            if (c.stored)
                f.registry.set(RegistryHive::local_machine, UAC_KEY, "EnableLUA", RegistryValue::dword(*c.stored));
            auto app = f.make_diagnostic();
            std::string script;
            f.elevation.respond = [&](const FakeElevation::Call& call) {
                script = call.decoded->script;
                if (c.flip) {
                    f.registry.set(RegistryHive::local_machine, UAC_KEY, "EnableLUA",
                                   RegistryValue::dword(c.enable ? 1 : 0));
                }
                return ended(c.code);
            };
            f.dialogs.yes_no_answers = {true};
            velmora::testing::diagnostic_of(*app).actions().set_uac(c.enable);
            // The test waits for exactly one outcome box of either kind.
            QTRY_COMPARE(f.boxes("info").size() + f.boxes("error").size(), 1u);
            // The command sent must be exactly the script for the requested state.
            QCOMPARE(script, uac_script(c.enable));
            if (!c.expected_read) {
                QCOMPARE(f.boxes("info").size(), 1u);
                QCOMPARE(f.boxes("info")[0].text,
                         QString::fromUtf8("Réglage UAC enregistré et vérifié. Redémarrage de Windows nécessaire."));
                continue;
            }
            QCOMPARE(f.boxes("error").size(), 1u);
            const QString text = f.boxes("error")[0].text;
            QVERIFY2(
                text.startsWith(QString::fromUtf8("Modification UAC non confirmée ou annulée. Aucun succès déclaré."
                                                  "\nCode : ") +
                                QString::number(c.code)),
                c.name);
            QVERIFY2(text.contains(c.expected_read), c.name);
        }
    }

    void close_during_a_job_is_quick_and_silent() {
        DiagnosticFixture f;
        auto app = f.make_diagnostic();
        // The held call never ends, so the job is still running when the window closes.
        f.elevation.hold();
        bool finished = false;
        QVERIFY(app->start_maintenance_job(uac_script(true), [&](const JobResult&) { finished = true; }));
        QTRY_COMPARE(f.elevation.held(), 1u);
        app->close();
        const auto start = std::chrono::steady_clock::now();
        app.reset();
        // Destroying the window while the fake still holds the call must return in under a second.
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(1));
        QTest::qWait(400);
        // After a further pause, the finish step never ran and no box of any kind appeared.
        QVERIFY(!finished);
        QVERIFY(f.dialogs.shown.empty());
    }

    void windows_only_before_any_question() {
        DiagnosticFixture f;
        // Without elevation support, each of the four actions gives a "Windows only" info box
        // before any question.
        f.elevation.is_supported = false;
        auto app = f.make_diagnostic();
        DiagnosticPage& page = velmora::testing::diagnostic_of(*app);
        page.actions().run_vc_all_in_one();
        page.actions().run_vc_runtime_installer("2010", "x86");
        page.actions().set_uac(true);
        page.actions().set_uac(false);
        QVERIFY(f.boxes("yes_no").empty());
        const auto infos = f.boxes("info");
        QCOMPARE(infos.size(), 4u);
        QCOMPARE(infos[0].title, QString("Visual C++"));
        // The first two boxes come from the two Visual C++ actions and the last two from the UAC
        // switch.
        QCOMPARE(infos[2].title, QString("UAC Windows"));
        for (const auto& box : infos) QCOMPARE(box.text, QString("Disponible sous Windows uniquement."));
        QVERIFY(f.elevation.calls().empty());
    }

    void refused_plan_shows_nothing() {
        DiagnosticFixture f;
        // An x86 machine cannot take an x64 package. That request ends without any box at all.
        f.environment.vars["PROCESSOR_ARCHITECTURE"] = "x86";
        auto app = f.make_diagnostic();
        velmora::testing::diagnostic_of(*app).actions().run_vc_runtime_installer("2015-2022", "x64");
        QVERIFY(f.dialogs.shown.empty());
    }
};

int main(int argc, char** argv) {
    // The platform plugin is chosen when the application object is built, so the variable must be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmoraApplication app(argc, argv);
    RuntimeInstallerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_runtime_installer.moc"
