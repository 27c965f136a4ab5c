// The cleanup dialog over generated profile trees in temporary folders: the
// analysis first, the confirmation, the clean, and what the status says.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include "app_fixture.h"
#include "core/app/palette.h"
#include "core/tools/browser_cleanup.h"
#include "testing/cleanup_tree.h"
#include "testing/fake_process_table.h"
#include "ui/base/styles.h"
#include "ui/pages/advanced_tools.h"
#include "ui/shell/application.h"
#include "ui/tools/browser_cleanup.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::AppFixture;
using velmora::testing::CleanupTree;
using velmora::testing::FakeProcessTable;
using velmora::testing::ScriptedDialogs;
using velmora::testing::StdFileAccess;
namespace fs = std::filesystem;

namespace {

// Tests the detailed browser cleanup dialog against a real temporary folder tree built by
// `CleanupTree`. Files go through a recording `StdFileAccess`, and running processes and yes/no
// answers are scripted fakes. `Cleanup` builds the tree, sets a fake clock so exactly one temp
// file is older than seven days, then opens the dialog under a styled parent. Each test runs
// analyse, selection and clean in that order, waiting on `busy()` between jobs. The checks cover
// the status text, the table rows, the enabled buttons, removed files, and the dialogs shown.
constexpr std::int64_t DAY_NS = 86400LL * 1000000000LL;

// A parent styled as the main window, the generated tree and the dialog.
struct Cleanup {
    QWidget parent;
    Colors colors;
    CleanupTree tree;
    StdFileAccess files;
    FakeProcessTable processes;
    ScriptedDialogs dialogs;
    std::int64_t now = 0;
    QPointer<ui::BrowserCleanupDialog> dialog;

    Cleanup() {
        parent.setStyleSheet(ui::build_style_sheet(colors));
        // Edge Default Cache holds 1048576 + 524288 = 1572864 bytes, which the table shows as
        // "1.50 Mo"; the 20480-byte cookie file shows as "0.02 Mo".
        tree.file("Edge/User Data/Default/Cache/Cache_Data/f_1", 1048576);
        tree.file("Edge/User Data/Default/Cache/Cache_Data/f_2", 524288);
        tree.file("Edge/User Data/Default/Network/Cookies", 20480);
        tree.file("Edge/User Data/Profile 2/History", 4096);
        tree.file("Chrome/User Data/Default/Code Cache/js/index", 2048);
        tree.file("Firefox/Profiles/q1.default-release/cookies.sqlite", 65536);
        const fs::path old = tree.file("Temp/old.log", 300);
        tree.file("Temp/new.log", 300);
        // The clock is set a tenth of a day after old.log's real modification time, so new.log,
        // created at about the same moment, stays younger than seven days.
        now = files.stat(old)->mtime_ns + DAY_NS / 10;
        // Backdating old.log to eight days before `now` makes it the only temp file older than
        // seven days.
        tree.set_mtime(old, now - 8 * DAY_NS);
    }
    // The three browser roots and the temp folder are built from the same tree, so the six table
    // rows come only from the files above.
    CleanupRoots roots() const {
        return {{{"Edge", tree / "Edge/User Data", {}},
                 {"Chrome", tree / "Chrome/User Data", {}},
                 {"Firefox", tree / "Firefox/Profiles", {}}},
                tree / "Temp"};
    }
    ui::BrowserCleanupDialog* open(StdFileAccess* with = nullptr) {
        // The clock lambda reads `now` on each call, so a test can move time after the dialog is
        // open.
        ui::CleanupServices services{with ? with : &files, &processes, &dialogs, [this] { return now; }};
        // `dialog` is a `QPointer`, so it becomes null when the dialog is destroyed, and the close
        // test relies on that.
        dialog = ui::open_cleanup(&parent, colors, roots(), services);
        return dialog;
    }
    bool analysed() {
        dialog->analyse();
        // `analyse()` returns at once; this waits up to ten seconds for the job to finish and
        // reports whether it did.
        return QTest::qWaitFor([this] { return !dialog->busy(); }, 10000);
    }
    QStringList row(int index) const {
        QStringList values;
        QTreeWidgetItem* item = dialog->table->topLevelItem(index);
        for (int c = 0; c < dialog->table->columnCount(); ++c) values << item->text(c);
        return values;
    }
    int find(const QString& browser, const QString& profile, const QString& category) const {
        for (int i = 0; i < dialog->table->topLevelItemCount(); ++i) {
            const QStringList values = row(i);
            if (values[0] == browser && values[1] == profile && values[2] == category) return i;
        }
        // Returns -1 when no row matches, which `select` would then pass to `topLevelItem`.
        return -1;
    }
    void select(std::initializer_list<int> indexes) {
        // Rows are added to the current selection; nothing already selected is cleared.
        for (int index : indexes) dialog->table->topLevelItem(index)->setSelected(true);
    }
};

QString out_dir() {
    QDir dir(QCoreApplication::applicationDirPath());
    // Screenshots go into a "tool-screenshots" folder next to the test executable, which is
    // created if missing.
    dir.mkpath("tool-screenshots");
    return dir.filePath("tool-screenshots");
}

}  // namespace

class BrowserCleanupTest : public QObject {
    Q_OBJECT
private slots:
    void opens_idle_with_clean_disabled();
    void analysis_fills_the_table_and_enables_clean();
    void confirmation_lists_rows_and_no_deletes_nothing();
    void clean_deletes_selected_rows_only_then_empties_the_table();
    void final_status_cuts_the_errors();
    void failed_job_reports_and_keeps_the_table();
    void closing_during_a_job_drops_its_result();
    void opened_from_its_card_and_closed_by_a_rebuild();
    void screenshot_after_analysis();
};

void BrowserCleanupTest::opens_idle_with_clean_disabled() {
    Cleanup c;
    c.open();
    QCOMPARE(c.dialog->windowTitle(), QString::fromUtf8("Velmora — Nettoyage détaillé"));
    QCOMPARE(c.dialog->status->text(), QString::fromUtf8("Aucune suppression automatique. Cliquez sur Analyser."));
    QVERIFY(c.dialog->isWindow());
    QCOMPARE(c.dialog->size(), QSize(920, 560));
    QCOMPARE(c.dialog->minimumSize(), QSize(680, 420));
    QVERIFY(c.dialog->analyse_button->isEnabled());
    QVERIFY(!c.dialog->clean_button->isEnabled());
    QCOMPARE(c.dialog->table->topLevelItemCount(), 0);
    QCOMPARE(c.dialog->table->selectionMode(), QAbstractItemView::ExtendedSelection);
    QStringList headings;
    for (int i = 0; i < c.dialog->table->columnCount(); ++i) headings << c.dialog->table->headerItem()->text(i);
    QCOMPARE(headings, (QStringList{"Navigateur", "Profil", QString::fromUtf8("Catégorie"), "Fichiers", "Taille"}));
    // Before any analysis the clean does nothing, even when asked.
    c.dialog->clean_selection();
    QVERIFY(c.dialogs.shown.empty());
    QVERIFY(!c.dialog->busy());
}

void BrowserCleanupTest::analysis_fills_the_table_and_enables_clean() {
    Cleanup c;
    c.open();
    c.dialog->analyse();
    // Both job buttons wait for the result.
    QVERIFY(!c.dialog->analyse_button->isEnabled());
    QVERIFY(!c.dialog->clean_button->isEnabled());
    QCOMPARE(c.dialog->status->text(), QString::fromUtf8("Analyse en cours…"));
    QVERIFY(QTest::qWaitFor([&c] { return !c.dialog->busy(); }, 10000));
    // Six rows: three Edge categories, one for each of the other two browsers, and the temp row.
    QCOMPARE(c.dialog->table->topLevelItemCount(), 6);
    QCOMPARE(c.dialog->status->text(), QString::fromUtf8("6 catégories détectées. Rien sélectionné par défaut. "
                                                         "Ctrl+clic pour sélectionner plusieurs lignes."));
    QVERIFY(c.dialog->analyse_button->isEnabled());
    QVERIFY(c.dialog->clean_button->isEnabled());
    QVERIFY(c.dialog->table->selectedItems().isEmpty());
    // The rows come in a fixed order, so their indexes are stable: Edge Default first and the temp
    // row last at index 5.
    QCOMPARE(c.row(0), (QStringList{"Edge", "Default", "Cache", "2", "1.50 Mo"}));
    QCOMPARE(c.row(1), (QStringList{"Edge", "Default", "Cookies", "1", "0.02 Mo"}));
    QVERIFY(c.find("Edge", "Profile 2", "Historique") >= 0);
    QVERIFY(c.find("Chrome", "Default", "Cache") >= 0);
    QVERIFY(c.find("Firefox", "q1.default-release", "Cookies") >= 0);
    // Only old.log counts, and its 300 bytes round to "0.00 Mo".
    QCOMPARE(c.row(5), (QStringList{"Windows", "Session utilisateur", "Temporaires > 7 jours", "1", "0.00 Mo"}));
}

void BrowserCleanupTest::confirmation_lists_rows_and_no_deletes_nothing() {
    Cleanup c;
    c.open();
    QVERIFY(c.analysed());
    // Nothing selected: nothing asked.
    c.dialog->clean_selection();
    QVERIFY(c.dialogs.shown.empty());

    // Rows are selected as 5 then 0, yet the confirmation lists them in table order, Edge first.
    c.select({5, 0});
    // The one scripted answer is "no", so the confirmation must not start a job or touch any file.
    c.dialogs.yes_no_answers = {false};
    c.dialog->clean_selection();
    QCOMPARE(c.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(c.dialogs.shown[0].title, QString("Confirmer la suppression"));
    QCOMPARE(c.dialogs.shown[0].text, QString::fromUtf8("Edge / Default / Cache\n"
                                                        "Windows / Session utilisateur / Temporaires > 7 jours\n\n"
                                                        "Fermez les navigateurs. Supprimer ces éléments ?"));
    QVERIFY(!c.dialog->busy());
    QVERIFY(c.files.removed.empty());
    QVERIFY(fs::exists(c.tree / "Edge/User Data/Default/Cache/Cache_Data/f_1"));
    QCOMPARE(c.dialog->table->topLevelItemCount(), 6);
    QVERIFY(c.dialog->clean_button->isEnabled());
}

void BrowserCleanupTest::clean_deletes_selected_rows_only_then_empties_the_table() {
    Cleanup c;
    c.open();
    QVERIFY(c.analysed());
    const int edge_cache = c.find("Edge", "Default", "Cache");
    const int temp = c.find("Windows", "Session utilisateur", QString::fromUtf8("Temporaires > 7 jours"));
    c.select({edge_cache, temp});
    c.dialogs.yes_no_answers = {true};
    c.dialog->clean_selection();
    QVERIFY(c.dialog->busy());
    QVERIFY(!c.dialog->analyse_button->isEnabled());
    QVERIFY(!c.dialog->clean_button->isEnabled());
    QVERIFY(QTest::qWaitFor([&c] { return !c.dialog->busy(); }, 10000));
    QCOMPARE(c.dialog->status->text(), QString::fromUtf8("3 fichiers supprimés ; 0 ignorés. Relancez une analyse."));
    // Three files go: the two Edge cache files and old.log. Folders, new.log and the unselected
    // cookie file remain.
    QCOMPARE(c.files.removed.size(), std::size_t(3));
    QVERIFY(!fs::exists(c.tree / "Edge/User Data/Default/Cache/Cache_Data/f_1"));
    QVERIFY(!fs::exists(c.tree / "Temp/old.log"));
    QVERIFY(fs::exists(c.tree / "Temp/new.log"));
    QVERIFY(fs::exists(c.tree / "Edge/User Data/Default/Network/Cookies"));
    QVERIFY(fs::exists(c.tree / "Edge/User Data/Default/Cache/Cache_Data"));  // folders stay
    // After a clean the table is emptied and the clean button disabled, so rows from the old
    // analysis cannot be cleaned twice.
    QCOMPARE(c.dialog->table->topLevelItemCount(), 0);
    QVERIFY(c.dialog->analyse_button->isEnabled());
    QVERIFY(!c.dialog->clean_button->isEnabled());
    // A new analysis is needed before the next clean.
    QVERIFY(c.analysed());
    // The re-analysis finds four rows, because the two cleaned categories now have no files left.
    QCOMPARE(c.dialog->table->topLevelItemCount(), 4);
    QVERIFY(c.dialog->clean_button->isEnabled());
}

void BrowserCleanupTest::final_status_cuts_the_errors() {
    Cleanup c;
    // Forty failing files with distinct messages, and Chrome running.
    for (int i = 0; i < 40; ++i) {
        const fs::path file = c.tree.file("Edge/User Data/Profile 7/Cache/" + std::to_string(100 + i), 10);
        // Each of the 40 removals fails with its own message, so the status has far more error
        // text than it can show.
        c.files.failing_removals[file] = "refus n° " + std::to_string(i);
    }
    // A running process whose name matches a browser makes the clean skip that browser's files.
    // Adding it gives 40 + 1 = 41 ignored files and none deleted.
    FakeProcessTable::Process& chrome = c.processes.add(42);
    chrome.info.name = "chrome";
    chrome.info.exe = "/opt/google/chrome/chrome";
    c.open();
    QVERIFY(c.analysed());
    const int failing = c.find("Edge", "Profile 7", "Cache");
    const int running = c.find("Chrome", "Default", "Cache");
    c.select({failing, running});
    c.dialogs.yes_no_answers = {true};
    c.dialog->clean_selection();
    QVERIFY(QTest::qWaitFor([&c] { return !c.dialog->busy(); }, 10000));
    const QString text = c.dialog->status->text();
    const QString head = QString::fromUtf8("0 fichiers supprimés ; 41 ignorés. Relancez une analyse. ");
    QVERIFY2(text.startsWith(head), qPrintable(text));
    const QString errors = text.mid(head.size());
    // The error part of the status is cut to 250 characters. Each error is the file name followed
    // by its message, in order.
    QCOMPARE(errors.size(), 250);
    QVERIFY(errors.startsWith(QString::fromUtf8("100 : refus n° 0 101 : refus n° 1 ")));
    // The running-browser note comes after the forty failures, so the cut drops it.
    QVERIFY(!errors.contains("Chrome ouvert"));  // cut off: it came last
    // The table is emptied even though every removal failed.
    QCOMPARE(c.dialog->table->topLevelItemCount(), 0);
}

void BrowserCleanupTest::failed_job_reports_and_keeps_the_table() {
    // A listing that throws once asked to (a failure the walk cannot turn into a value).
    struct Throwing : StdFileAccess {
        bool fail = false;
        Result<std::vector<FolderEntry>> list(const fs::path& folder) const override {
            if (fail) throw std::runtime_error("disque déconnecté");
            return StdFileAccess::list(folder);
        }
    } throwing;
    Cleanup c;
    c.open(&throwing);
    QVERIFY(c.analysed());
    QCOMPARE(c.dialog->table->topLevelItemCount(), 6);
    throwing.fail = true;
    QVERIFY(c.analysed());
    QCOMPARE(c.dialog->status->text(), QString::fromUtf8("Échec : disque déconnecté"));
    // A failed analysis keeps the previous rows and leaves the clean button enabled for them.
    QCOMPARE(c.dialog->table->topLevelItemCount(), 6);
    QVERIFY(c.dialog->analyse_button->isEnabled());
    // The rows shown still come from the successful analysis.
    QVERIFY(c.dialog->clean_button->isEnabled());

    // A first analysis that fails leaves nothing to clean.
    Cleanup fresh;
    fresh.open(&throwing);
    QVERIFY(fresh.analysed());
    QCOMPARE(fresh.dialog->status->text(), QString::fromUtf8("Échec : disque déconnecté"));
    QVERIFY(!fresh.dialog->clean_button->isEnabled());
}

void BrowserCleanupTest::closing_during_a_job_drops_its_result() {
    Cleanup c;
    c.open();
    QVERIFY(c.analysed());
    c.select({0});
    c.dialogs.yes_no_answers = {true};
    c.dialog->clean_selection();
    // The dialog is closed while the clean job is still running.
    c.dialog->close();
    QVERIFY(c.dialog->isHidden());
    // The clean still runs to its end, then the window goes without a word.
    QVERIFY(QTest::qWaitFor([&c] { return c.dialog.isNull(); }, 10000));
    // The job still removes both files of row 0, the Edge Default cache.
    QCOMPARE(c.files.removed.size(), std::size_t(2));
    // The only dialog shown is the confirmation; the finished job adds none after the close.
    QCOMPARE(c.dialogs.shown.size(), std::size_t(1));
}

void BrowserCleanupTest::opened_from_its_card_and_closed_by_a_rebuild() {
    AppFixture fixture;
    CleanupTree tree;
    tree.file("Chrome/Default/History");
    StdFileAccess files;
    ui::AppServices services = fixture.services();
    services.file_access = &files;
    auto app = std::make_unique<ui::HalvexApp>(services);
    app->show();
    auto& page = velmora::testing::page_of<ui::AdvancedTools>(*app, "avances");
    page.launch_tool("Nettoyage Windows", "__cleanup__");
    QPointer<ui::BrowserCleanupDialog> dialog = app->findChild<ui::BrowserCleanupDialog*>("browser_cleanup");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), static_cast<QWidget*>(app.get()));
    // Rebuilding the page removes the open dialog; `processEvents` lets any deferred deletion run
    // before the pointer is checked.
    app->rebuild_layout("avances");
    QCoreApplication::processEvents();
    QVERIFY(dialog.isNull());

    // Without file access the card reports its launch error instead.
    ui::AppServices none = fixture.services();
    auto bare = std::make_unique<ui::HalvexApp>(none);
    auto& bare_page = velmora::testing::page_of<ui::AdvancedTools>(*bare, "avances");
    // Earlier dialogs are cleared so the count below measures only this launch.
    fixture.dialogs.shown.clear();
    bare_page.launch_tool("Nettoyage Windows", "__cleanup__");
    QVERIFY(!bare->findChild<ui::BrowserCleanupDialog*>("browser_cleanup"));
    QCOMPARE(fixture.dialogs.shown.size(), std::size_t(1));
}

void BrowserCleanupTest::screenshot_after_analysis() {
    Cleanup c;
    c.open();
    // Waits until the window is exposed so `grab()` captures a painted dialog rather than an empty
    // one.
    QVERIFY(QTest::qWaitForWindowExposed(c.dialog));
    QVERIFY(c.analysed());
    c.select({0, 2});
    QCoreApplication::processEvents();
    const QString path = QDir(out_dir()).filePath("browser-cleanup.png");
    const QImage image = c.dialog->grab().toImage();
    QVERIFY(image.save(path));
    // The saved image is read back to confirm it has the dialog's default 920×560 size.
    QCOMPARE(QImage(path).size(), QSize(920, 560));
    qInfo("%s", qPrintable(path));
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    BrowserCleanupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_browser_cleanup.moc"
