// The processes page: resource views, sorting, in-place rendering, selection,
// the stop and suspend actions, details, history and loading on workers.
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <numeric>
#include <random>

#include "app_fixture.h"
#include "core/processes/process_control.h"
#include "ui/pages/process_monitor.h"
#include "ui/shell/application.h"
#include "ui/shell/self_test.h"

using namespace velmora;
using namespace velmora::ui;
using processes::ListedProcess;
using velmora::testing::AppFixture;

namespace {

// One process as the tests describe it: an empty optional is an absent reading, which the page
// handles apart from 0, so the processor and disk views drop it while disk sorting ranks it as 0.
struct RowSpec {
    long long pid;
    const char* name;
    std::optional<double> cpu;
    std::optional<std::uint64_t> ram;
    std::optional<double> io;
};

// Fills a sample row with a path made from the name, zero connections and four threads. It then
// runs that row through processes::list_process, so the page gets rows in the same listed form as
// real samples.
ListedProcess make_row(const RowSpec& spec) {
    processes::SampleRow row;
    row.pid = spec.pid;
    row.name = spec.name;
    row.path = std::string("C:\\Apps\\") + spec.name;
    row.cpu = spec.cpu;
    row.ram_bytes = spec.ram;
    row.io_bps = spec.io;
    row.connections = 0;
    row.threads = 4;
    return processes::list_process(row);
}

// Wraps the rows in one load whose snapshot always holds five metrics, disk and network at 0. The
// history test varies the cpu argument to feed distinct history samples.
ProcessLoad make_load(const std::vector<RowSpec>& specs, double cpu = 10, double ram = 20, double gpu = 0) {
    ProcessLoad load;
    for (const RowSpec& s : specs) load.rows.push_back(make_row(s));
    load.snapshot = {{"cpu", cpu}, {"ram", ram}, {"gpu", gpu}, {"disk", 0}, {"network", 0}};
    return load;
}

// Five processes: cpu 5.0 / 0.0 / absent / 12.5 / 1.0, distinct memory and I/O.
const std::vector<RowSpec> FIVE = {
    {101, "alpha.exe", 5.0, 300, 50},
    {102, "bravo.exe", 0.0, 500, std::nullopt},
    {103, "charlie.exe", std::nullopt, 100, 10},
    {104, "delta.exe", 12.5, 200, 30},
    {105, "echo.exe", 1.0, 400, 20},
};

// Reads value slot 1 of each model row in model order, so the result shows the order after the
// view's filtering and sorting.
QStringList names(const ProcessMonitor& m) {
    QStringList out;
    for (int i = 0; i < m.process_model->size(); ++i) out << m.process_model->at(i).values[1];
    return out;
}

// Walks PROCESS_COLUMNS by logical index and keeps the columns the tree does not hide, so the
// result follows PROCESS_COLUMNS order.
QStringList shown_columns(const ProcessMonitor& m) {
    QStringList out;
    for (int i = 0; i < static_cast<int>(PROCESS_COLUMNS.size()); ++i)
        if (!m.process_tree->isColumnHidden(i)) out << PROCESS_COLUMNS[static_cast<std::size_t>(i)];
    return out;
}

// Keeps, in CARD_KEYS order, each card key whose canvas is not hidden.
QStringList shown_cards(const ProcessMonitor& m) {
    QStringList out;
    for (const char* key : ProcessMonitor::CARD_KEYS)
        if (!m.metric_cards.at(key)->isHidden()) out << key;
    return out;
}

// Looks the row up by its item id and replaces any selection with that whole row. If the pid is
// not listed, QVERIFY records the failure and returns from this helper only.
void select_pid(ProcessMonitor& m, long long pid) {
    const int row = m.process_model->row_of(ProcessTableModel::item_id(pid));
    QVERIFY(row >= 0);
    m.process_tree->selectionModel()->select(m.process_model->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Reads value slot 5 of the first selected row as the pid. It returns nullopt when nothing is
// selected, so a test can tell "no selection" apart from a pid.
std::optional<long long> selected_item_pid(const ProcessMonitor& m) {
    const auto rows = m.process_tree->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return m.process_model->at(rows.first().row()).values[5].toLongLong();
}

// Collects the "text" option of every text item, in the canvas's item order.
QStringList canvas_texts(const Canvas& c) {
    QStringList out;
    for (int id : c.items())
        if (c.kind(id) == ItemKind::text) out << c.text_option(id, "text");
    return out;
}

// Counts only line items drawn with width 1.5, so other lines on the history canvas do not count.
// After two loads the test expects exactly 3.
int history_lines(const Canvas& c) {
    int n = 0;
    for (int id : c.items())
        if (c.kind(id) == ItemKind::line && c.option(id, "width").to_number() == 1.5) ++n;
    return n;
}

}  // namespace

// Each private slot is one test, and each builds its own AppFixture, so dialogs, fake controls and
// pages do not carry over from one test to the next.
class ProcessesPageTest : public QObject {
    Q_OBJECT
private slots:
    void cpu_view_then_processes_card_back_to_all() {
        AppFixture f;
        auto app = f.make_with_processes(false);
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        // The load is applied before the resource view opens, and the view then filters the rows
        // already listed.
        feed.apply_process_load(make_load(FIVE));
        // Opening a resource view switches to the processes page and sorts by that resource,
        // descending. It hides the other columns and cards and the details pane. With FIVE, the
        // rows with a processor value above 0 are delta 12.5, alpha 5.0 and echo 1.0, and charlie
        // (absent) and bravo (0.0) drop out.
        app->open_resource_processes("cpu");
        QCOMPARE(app->active_page, std::string("processus"));
        QCOMPARE(m.process_sort_column, std::string("cpu"));
        QVERIFY(m.process_sort_reverse);
        // Only rows with a present processor value above 0, by processor, descending.
        QTRY_COMPARE(names(m), QStringList({"delta.exe", "alpha.exe", "echo.exe"}));
        QCOMPARE(shown_columns(m), QStringList({"name", "cpu"}));
        QCOMPARE(shown_cards(m), QStringList({"cpu"}));
        QVERIFY(m.details_pane->isHidden());
        QCOMPARE(m.title_label->text(), QString::fromUtf8("CPU — utilisation du processeur"));
        QCOMPARE(m.resource_label->text(), QString("CPU actif"));

        // Without a GPU reading every GPU value is absent, so the GPU view is empty.
        app->open_resource_processes("gpu");
        QCOMPARE(shown_columns(m), QStringList({"name", "gpu"}));
        // QTRY_COMPARE keeps processing events until the comparison holds or times out, so it also
        // passes when the view is applied after queued events.
        QTRY_COMPARE(names(m), QStringList());
        QCOMPARE(m.process_model->headerData(process_column_index("gpu"), Qt::Horizontal, Qt::DisplayRole).toString(),
                 QString("GPU %"));

        // The page's own Processus card: every process, memory descending.
        m.metric_cards.at("processes")->on_press(QPointF(10, 10));
        // Memory descending from FIVE: bravo 500, echo 400, alpha 300, delta 200, charlie 100. All
        // five rows return, charlie included even though it has no processor value.
        QTRY_COMPARE(names(m), QStringList({"bravo.exe", "echo.exe", "alpha.exe", "delta.exe", "charlie.exe"}));
        QVERIFY(!m.process_resource);
        QCOMPARE(m.process_sort_column, std::string("ram"));
        QVERIFY(m.process_sort_reverse);
        QCOMPARE(shown_columns(m), QStringList({"name", "cpu", "ram", "gpu", "disk", "network", "pid"}));
        // Every card shows again, six in all, once no resource is chosen.
        QCOMPARE(shown_cards(m).size(), 6);
        QVERIFY(!m.details_pane->isHidden());
        QCOMPARE(m.resource_label->text(), QString("Toutes les ressources"));
        QCOMPARE(m.title_label->text(), QString("Processus en cours"));

        // The sidebar resets a resource view as well.
        app->open_resource_processes("disk");
        // The I/O values are 50, absent, 10, 30 and 20. Only bravo's reading is absent, so the
        // disk view lists four rows.
        QTRY_COMPARE(names(m).size(), 4);
        // Leaving for the home page and coming back through show_page is the path the sidebar
        // takes.
        app->show_page("accueil");
        app->show_page("processus");
        QVERIFY(!m.process_resource);
        QTRY_COMPARE(names(m).size(), 5);
    }

    // Emitting the header's sectionClicked signal directly runs the page's sort handling without
    // mouse geometry, so no shown window is needed.
    void heading_clicks_sort() {
        AppFixture f;
        auto app = f.make_with_processes(false);
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        app->show_page("processus");
        feed.apply_process_load(make_load(FIVE));
        // Each call is one heading click. A click on the column that is already sorted flips the
        // direction, and a click on a new column applies that column's starting direction.
        auto click = [&](const char* column) {
            emit m.process_tree->header()->sectionClicked(process_column_index(column));
        };
        struct Step {
            const char* column;
            bool descending;
            QStringList order;
        };
        // The steps run in order and each depends on the one before. The second disk click flips
        // only because disk is already the sort column. The cpu order is delta 12.5, alpha 5.0,
        // echo 1.0, bravo 0.0, charlie absent.
        const Step steps[] = {
            // Disk starts ascending (absent as 0), then flips.
            {"disk", false, {"bravo.exe", "charlie.exe", "echo.exe", "delta.exe", "alpha.exe"}},
            {"disk", true, {"alpha.exe", "delta.exe", "echo.exe", "charlie.exe", "bravo.exe"}},
            // Processor starts descending, an absent value below 0.0.
            {"cpu", true, {"delta.exe", "alpha.exe", "echo.exe", "bravo.exe", "charlie.exe"}},
            {"name", false, {"alpha.exe", "bravo.exe", "charlie.exe", "delta.exe", "echo.exe"}},
            {"pid", true, {"echo.exe", "delta.exe", "charlie.exe", "bravo.exe", "alpha.exe"}},
        };
        for (const Step& step : steps) {
            click(step.column);
            QCOMPARE(m.process_sort_column, std::string(step.column));
            QCOMPARE(m.process_sort_reverse, step.descending);
            QCOMPARE(names(m), step.order);
        }
    }

    void refresh_keeps_selection_and_touches_only_changes() {
        AppFixture f;
        auto app = f.make_with_processes(false);
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        app->show_page("processus");
        feed.apply_process_load(make_load(FIVE));
        select_pid(m, 105);
        // selected_process mirrors the tree selection: after select_pid it holds pid 105.
        QCOMPARE(m.selected_process->pid, 105LL);

        ProcessTableModel& model = *m.process_model;
        // The spies cover every structural and data signal, so the checks below prove that an
        // unchanged refresh emits nothing at all.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        // Counters are cleared just before the identical load, so any cell write, move, insert or
        // removal caused by the refresh would show up as non-zero.
        model.reset_counters();
        feed.apply_process_load(make_load(FIVE));
        QCOMPARE(model.counters(), ProcessTableCounters{});
        for (QSignalSpy* spy : {&changed, &moved, &inserted, &removed, &reset, &layout}) QCOMPARE(spy->count(), 0);

        // One changed processor value: one cell.
        auto five = FIVE;
        // Slot 4 is echo, whose processor value goes from 1.0 to 2.0. Rows are ordered by memory,
        // as the order checked below shows, so only that one cell is rewritten and nothing moves.
        five[4].cpu = 2.0;
        feed.apply_process_load(make_load(five));
        QCOMPARE(model.counters().cells, 1L);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(moved.count() + inserted.count() + removed.count(), 0);

        // bravo (memory 500, at the top) ends and echo grows past it: echo keeps its selection.
        auto later = five;
        // Erasing slot 1 drops bravo. In the remaining alpha, charlie, delta, echo, slot 3 is
        // echo, set to 900 so that it takes bravo's place at the top.
        later.erase(later.begin() + 1);
        later[3].ram = 900;
        feed.apply_process_load(make_load(later));
        QCOMPARE(names(m), QStringList({"echo.exe", "alpha.exe", "delta.exe", "charlie.exe"}));
        // row_of returns -1 for an id that is no longer in the model.
        QCOMPARE(model.row_of(ProcessTableModel::item_id(102)), -1);
        QCOMPARE(selected_item_pid(m), std::optional<long long>(105));
        QCOMPARE(m.selected_process->pid, 105LL);
        // Tags follow positions.
        QCOMPARE(model.at(0).tags, QStringList({"even", "pid:105"}));
        QCOMPARE(model.at(1).tags, QStringList({"odd", "pid:101"}));

        // The selected process itself ends: no other row becomes selected.
        later.erase(later.begin() + 3);
        feed.apply_process_load(make_load(later));
        QCOMPARE(selected_item_pid(m), std::nullopt);
        QCOMPARE(names(m), QStringList({"alpha.exe", "delta.exe", "charlie.exe"}));
    }

    // Drives the table model directly, without an app, to check that render reaches any target
    // order from any previous one. The fixed seed makes the 200 rounds repeat exactly.
    void render_reaches_any_order_with_few_moves() {
        Colors colors;
        ProcessTableModel model(colors, {});
        std::mt19937 random(7);
        std::vector<long long> pool(40);
        std::iota(pool.begin(), pool.end(), 1);
        for (int round = 0; round < 200; ++round) {
            std::vector<long long> pids = pool;
            std::shuffle(pids.begin(), pids.end(), random);
            // The size is drawn from 0 to 40, so rounds cover an empty table, the full pool and
            // every size between.
            pids.resize(static_cast<std::size_t>(random() % 41));
            std::vector<ListedProcess> rows;
            for (long long pid : pids) rows.push_back(make_row({pid, "p", 1.0, 10, 0}));
            model.reset_counters();
            model.render(rows);
            std::vector<QString> expected;
            for (long long pid : pids) expected.push_back(ProcessTableModel::item_id(pid));
            // Ids must match the wanted order exactly, and the message names the failing round.
            QVERIFY2(model.ids() == expected, qPrintable(QString("round %1").arg(round)));
            // Parity tags are checked for every row each round, because a moved row must take the
            // tag of its new position.
            for (int i = 0; i < model.size(); ++i)
                QCOMPARE(model.at(i).tags.front(), QString(i % 2 == 0 ? "even" : "odd"));
        }
        // One row taken from the end to the front and back: one move each way.
        std::vector<ListedProcess> rows;
        // Thirty ordered rows set a known starting order before the single-move checks.
        for (long long pid = 1; pid <= 30; ++pid) rows.push_back(make_row({pid, "p", 1.0, 10, 0}));
        model.render(rows);
        // Rotating right brings pid 30 to the front. The first render counts one move, and the
        // rotation back to 1..30 is rendered next, also as one move.
        std::rotate(rows.begin(), rows.end() - 1, rows.end());
        for (int i = 0; i < 2; ++i) {
            model.reset_counters();
            model.render(rows);
            QCOMPARE(model.counters().moves, 1L);
            std::rotate(rows.begin(), rows.begin() + 1, rows.end());
        }
    }

    void protected_processes_are_refused_before_any_question() {
        // Both spellings of the system name are listed, so the refusal is checked for each
        // spelling as it stands.
        const char* const protected_names[] = {"svchost.exe", "SYSTEM", "System"};
        for (const char* name : protected_names) {
            for (bool stop : {true, false}) {
                // A fresh fixture per name and action keeps the dialog and control records from
                // the earlier runs out of each check.
                AppFixture f;
                auto app = f.make_with_processes(false);
                ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
                ProcessFeed& feed = *app->process_feed;
                app->show_page("processus");
                feed.apply_process_load(make_load({{4, name, 0.5, 100, 0}}));
                select_pid(m, 4);
                // A "yes" is queued, so if a confirmation were asked it would be answered. Because
                // the only dialog shown must be the warning, the refusal comes before any question
                // and no stop or suspend reaches the control.
                f.dialogs.yes_no_answers = {true};
                if (stop)
                    m.kill_selected_process();
                else
                    m.suspend_selected_process();
                QCOMPARE(f.dialogs.shown.size(), std::size_t(1));
                QCOMPARE(f.dialogs.shown[0].kind, QString("warning"));
                QCOMPARE(f.dialogs.shown[0].title, QString::fromUtf8("Processus protégé"));
                const QString expected = QString::fromUtf8(stop ? "Velmora ne termine pas %1, car il s’agit"
                                                                : "Velmora ne suspend pas %1, car il s’agit")
                                             .arg(name);
                // Only the opening of the warning is fixed, with %1 replaced by the process name.
                QVERIFY2(f.dialogs.shown[0].text.startsWith(expected), qPrintable(f.dialogs.shown[0].text));
                QVERIFY(f.process_control.stopped.empty());
                QVERIFY(f.process_control.suspended.empty());
            }
        }
    }

    void stop_and_suspend_outcomes() {
        // Stop through taskkill: its error text is the warning.
        {
            AppFixture f;
            // The fake launcher answers any taskkill call with exit code 1, empty output and an
            // error line ending in CRLF.
            f.launcher.when("taskkill", {1, "", "ERREUR : le processus avec PID 77 est introuvable.\r\n"});
            // Only stop is overridden: it goes through stop_with_taskkill on the fixture's
            // launcher, while suspend and the other calls stay with the fake control.
            struct TaskkillControl : testing::FakeProcessControl {
                Launcher* launcher = nullptr;
                processes::StopResult stop(long long pid) override {
                    return processes::stop_with_taskkill(*launcher, pid);
                }
            };
            TaskkillControl control;
            control.launcher = &f.launcher;
            AppServices s = f.services();
            // The services are copied from the fixture with the control swapped, and the app is
            // then built on the stack around them.
            s.process_control = &control;
            HalvexApp app(s);
            ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(app, "processus");
            ProcessFeed& feed = *app.process_feed;
            app.show_page("processus");
            feed.apply_process_load(make_load({{77, "notepad.exe", 0.5, 100, 0}}));
            select_pid(m, 77);
            f.dialogs.yes_no_answers = {true};
            m.kill_selected_process();
            QCOMPARE(f.dialogs.shown.size(), std::size_t(2));
            QCOMPARE(f.dialogs.shown[0].kind, QString("yes_no"));
            QCOMPARE(f.dialogs.shown[0].title, QString("Confirmer"));
            // The confirmation text is the question, a blank line, the name, and "PID" followed by
            // the pid.
            QCOMPARE(f.dialogs.shown[0].text, QString("Terminer le processus ?\n\nnotepad.exe\nPID 77"));
            QCOMPARE(f.dialogs.shown[1].title, QString::fromUtf8("Action refusée"));
            // The warning repeats taskkill's error text without its trailing CRLF.
            QCOMPARE(f.dialogs.shown[1].text, QString("ERREUR : le processus avec PID 77 est introuvable."));
            const auto calls = f.launcher.calls();
            QVERIFY(!calls.empty());
            // The last launcher call must be the forced stop of pid 77.
            QCOMPARE(QString::fromStdString(testing::join_args(calls.back().args)), QString("taskkill /PID 77 /F"));
        }
        // Suspend refusals, a "no" answer, and successes that reload.
        struct Case {
            bool stop;
            bool answer;
            processes::SuspendResult suspend;
            const char* warning;  // null: none
            bool reloads;
        };
        const Case cases[] = {
            {false, true, processes::SuspendResult::open_denied, "Windows a refusé l’ouverture du processus.", false},
            {false, true, processes::SuspendResult::suspend_denied, "Windows a refusé la suspension du processus.",
             false},
            {false, false, processes::SuspendResult::done, nullptr, false},
            {false, true, processes::SuspendResult::done, nullptr, true},
            {true, true, processes::SuspendResult::done, nullptr, true},
        };
        for (const Case& c : cases) {
            AppFixture f;
            // The fake result is set before the app is built, so the page's control returns it on
            // the first suspend.
            f.process_control.suspend_result = c.suspend;
            auto app = f.make_with_processes(true);
            ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
            ProcessFeed& feed = *app->process_feed;
            app->show_page("processus");
            feed.apply_process_load(make_load({{88, "game.exe", 0.5, 100, 0}}));
            select_pid(m, 88);
            f.dialogs.yes_no_answers = {c.answer};
            if (c.stop)
                m.kill_selected_process();
            else
                m.suspend_selected_process();
            QCOMPARE(f.dialogs.shown[0].kind, QString("yes_no"));
            if (!c.stop) QCOMPARE(f.dialogs.shown[0].text, QString("Suspendre le processus ?\n\ngame.exe\nPID 88"));
            // A refusal adds a second dialog after the question, while a "no" or a success leaves
            // only the question.
            QCOMPARE(f.dialogs.shown.size(), std::size_t(c.warning ? 2 : 1));
            if (c.warning) QCOMPARE(f.dialogs.shown[1].text, QString::fromUtf8(c.warning));
            // Read right after the action, so it shows whether the action started a load: only a
            // confirmed success does.
            QCOMPARE(feed.process_loading, c.reloads);
            const auto& acted = c.stop ? f.process_control.stopped : f.process_control.suspended;
            // The control records every confirmed attempt, refused ones included, so the count
            // follows the answer and not the result.
            QCOMPARE(acted.size(), std::size_t(c.answer ? 1 : 0));
            // A reload brings the fake table's (empty) listing.
            if (c.reloads) QTRY_VERIFY(!feed.process_loading);
        }
    }

    void ended_process_selected_shows_standby_row() {
        AppFixture f;
        auto app = f.make_with_processes(false);
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        app->show_page("processus");
        feed.apply_process_load(make_load({{31, "ended.exe", 1.0, 4096, 0}, {32, "alive.exe", 2.0, 8192, 0}}));
        // Details are set only for pid 32, so pid 31 has nothing to fetch.
        f.process_control.set_details(32, Json{{"Publisher", "Kestrane"},
                                               {"Signature", "Valid"},
                                               {"Runtime", "0d 1h 2m"},
                                               {"Threads", 9},
                                               {"Path", "D:\\Alive\\alive.exe"}});
        // The next load arrives while another page is shown: the table still lists ended.exe.
        app->show_page("accueil");
        feed.apply_process_load(make_load({{32, "alive.exe", 2.0, 8192, 0}}));
        // The hidden page did not re-render, so both rows are still there.
        QCOMPARE(m.process_model->size(), 2);
        // Pid 31 is missing from the latest load. Selecting it gives a standby record: name kept,
        // publisher "-", empty path and processor 0.
        select_pid(m, 31);
        QVERIFY(m.selected_process);
        QCOMPARE(m.selected_process->name, std::string("ended.exe"));
        QCOMPARE(m.selected_process->publisher, std::string("-"));
        QVERIFY(m.selected_process->path.empty());
        QCOMPARE(m.selected_process->cpu.value_or(-1), 0.0);
        // A details entry is cached for pid 31 even though it has ended, and the canvas is then
        // drawn from it.
        QTRY_VERIFY(m.process_details_cache.count(31));
        const QStringList texts = canvas_texts(*m.details_canvas);
        QVERIFY(texts.contains("ended.exe"));
        // The standby line shows processor 0.0 and memory 0, not the listed 4096 bytes.
        QVERIFY(texts.contains("PID 31  |  CPU 0.0%  |  RAM 0 o"));
        // Publisher, signature, runtime, threads and path all "-".
        QCOMPARE(texts.count("-"), 5);
        // Its identifier may be reused already: no question, no signal.
        f.dialogs.yes_no_answers = {true, true};
        m.kill_selected_process();
        m.suspend_selected_process();
        QVERIFY(f.dialogs.shown.empty());
        QVERIFY(f.process_control.stopped.empty());
        QVERIFY(f.process_control.suspended.empty());

        // A live process shows the script's answers; the path actions use its path.
        select_pid(m, 32);
        // Details arrive after the selection, so the test waits for a value that only the live
        // process has.
        QTRY_VERIFY(canvas_texts(*m.details_canvas).contains("Valid"));
        const QStringList live = canvas_texts(*m.details_canvas);
        for (const char* value : {"Kestrane", "0d 1h 2m", "9", "D:\\Alive\\alive.exe"})
            QVERIFY2(live.contains(value), value);
        // The path actions use the path from the details, D:\Alive\alive.exe, not the listed
        // C:\Apps one.
        m.copy_selected_process_path();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("D:\\Alive\\alive.exe"));
        m.open_selected_process_folder();
        QCOMPARE(f.process_control.revealed, std::vector<std::string>{"D:\\Alive\\alive.exe"});
    }

    void context_menu_selects_the_row() {
        AppFixture f;
        auto app = f.make_with_processes(false);
        // The window is sized and shown so that visualRect and the viewport have real geometry for
        // the clicks and widths below.
        app->resize(1280, 800);
        app->show();
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        app->show_page("processus");
        feed.apply_process_load(make_load(FIVE));
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        const QRect second = m.process_tree->visualRect(m.process_model->index(1, 0));
        // Row 1 under the default memory-descending order is echo (bravo 500 is row 0), so the
        // menu selects pid 105.
        QMenu* menu = m.open_context_menu(second.center(), false);
        QVERIFY(menu);
        QCOMPARE(selected_item_pid(m), std::optional<long long>(105));
        QStringList entries;
        // Separators are written as "|" so the entry order can be compared as plain strings.
        for (QAction* a : menu->actions()) entries << (a->isSeparator() ? QString("|") : a->text());
        QCOMPARE(entries, QStringList({"Arrêter", "Suspendre", "|", "Ouvrir dossier", "Copier chemin"}));
        QVERIFY(!menu->isTearOffEnabled());

        // Hover: the row under the pointer carries the tag; moving on or leaving removes it.
        auto move_to = [&](int row) {
            const QPoint at = m.process_tree->visualRect(m.process_model->index(row, 0)).center();
            QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(m.process_tree->viewport()->mapToGlobal(at)),
                              Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(m.process_tree->viewport(), &event);
        };
        auto hovered = [&] {
            QList<int> rows;
            for (int i = 0; i < m.process_model->size(); ++i)
                if (m.process_model->at(i).tags.contains("hover")) rows << i;
            return rows;
        };
        move_to(2);
        QCOMPARE(hovered(), QList<int>({2}));
        move_to(3);
        QCOMPARE(hovered(), QList<int>({3}));
        // A Leave event on the viewport must clear the hover tag from every row.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(m.process_tree->viewport(), &leave);
        QCOMPARE(hovered(), QList<int>());
        // This point is near the bottom of the viewport, below the five rows. Opening a menu there
        // must return null, since there is no row under it.
        QVERIFY(!m.open_context_menu(QPoint(5, m.process_tree->viewport()->height() - 2), false));
        // The name column takes the rest of the width, and no more.
        int total = 0;
        // The widths of hidden columns are summed too, and the total must equal the viewport width
        // exactly, which leaves the horizontal scroll bar a maximum of 0.
        for (int i = 0; i < static_cast<int>(PROCESS_COLUMNS.size()); ++i) total += m.process_tree->columnWidth(i);
        QCOMPARE(total, m.process_tree->viewport()->width());
        QCOMPARE(m.process_tree->horizontalScrollBar()->maximum(), 0);
    }

    void history_draws_from_two_values_and_keeps_sixty() {
        AppFixture f;
        auto app = f.make_with_processes(false);
        // The page is built without being shown, so history and cards update from loads alone.
        QVERIFY(app->ensure_page_built("processus"));
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        feed.apply_process_load(make_load(FIVE, 10, 20, 0));
        // One sample has nothing to join, so no history line is drawn.
        QCOMPARE(history_lines(*m.history_canvas), 0);
        feed.apply_process_load(make_load(FIVE, 30, 25, 0));
        QCOMPARE(history_lines(*m.history_canvas), 3);
        // That makes 72 samples in all (10, 30, then 0..69). Keeping 60 drops the first twelve
        // (10, 30 and 0..9), so the front is 10 from i = 10 and the back is 69.
        for (int i = 0; i < 70; ++i) feed.apply_process_load(make_load(FIVE, i, 20, 0));
        QCOMPARE(m.metric_history.at("cpu").size(), std::size_t(60));
        QCOMPARE(m.metric_history.at("cpu").front(), 10.0);
        QCOMPARE(m.metric_history.at("cpu").back(), 69.0);
        // The cards show the snapshot and the row count.
        const Canvas& cpu = *m.metric_cards.at("cpu");
        // The cpu card shows the last snapshot value, 69, with a percent sign.
        QCOMPARE(cpu.text_option(cpu.find_withtag("value").front(), "text"), QString("69%"));
        const Canvas& count = *m.metric_cards.at("processes");
        QCOMPARE(count.text_option(count.find_withtag("value").front(), "text"), QString("5"));
        // The Processus card shows a count and has no track item.
        QVERIFY(count.find_withtag("track").empty());
    }

    void loads_run_on_workers_and_feed_the_home_list() {
        AppFixture f;
        for (long long pid : {11, 12, 13}) {
            // Memory is pid × 1000 bytes (11000, 12000, 13000), so the memory-descending order is
            // proc13, proc12, proc11.
            auto& p = f.process_table.add(pid);
            p.info.rss_bytes = static_cast<std::uint64_t>(pid) * 1000;
            p.info.user_seconds = 1.0;
            p.info.system_seconds = 0.0;
        }
        auto app = f.make_with_processes(true);
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        std::vector<std::size_t> fed;
        // Records the row count each time a load is delivered, so extra or missing deliveries
        // would show in fed.
        QObject::connect(&feed, &ProcessFeed::rows_loaded, [&] { fed.push_back(feed.rows().size()); });
        app->show_page("processus");
        feed.load_processes();
        // The load runs on a worker: the flag is already set when load_processes returns.
        QVERIFY(feed.process_loading);
        feed.load_processes();  // ignored while one runs
        QTRY_VERIFY(!feed.process_loading);
        // The second call added no delivery: one load, three rows.
        QCOMPARE(fed, std::vector<std::size_t>{3});
        QCOMPARE(feed.process_metric_values.at("processes"), 3.0);
        QCOMPARE(names(m), QStringList({"proc13", "proc12", "proc11"}));
        // Without a GPU map (the fake launcher answers nothing usable) GPU stays absent.
        QCOMPARE(m.process_model->at(0).values[4], QString::fromUtf8("—"));

        // The refresh timer loads only on the home page and this page.
        app->show_page("sante");
        // On the "sante" page the timer call starts no load.
        feed.refresh_processes_auto();
        QVERIFY(!feed.process_loading);
        app->show_page("accueil");
        feed.refresh_processes_auto();
        QVERIFY(feed.process_loading);
        // Closing the window while a load runs waits for it and drops its result.
        app.reset();
    }

    void failed_listing_keeps_rows_and_selection() {
        AppFixture f;
        for (long long pid : {21, 22, 23}) {
            auto& p = f.process_table.add(pid);
            // Processor times are left unset here; only memory drives the order proc23, proc22,
            // proc21.
            p.info.rss_bytes = static_cast<std::uint64_t>(pid) * 1000;
        }
        auto app = f.make_with_processes(true);
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        int loads = 0;
        QObject::connect(&feed, &ProcessFeed::rows_loaded, [&] { ++loads; });
        app->show_page("processus");
        feed.load_processes();
        QTRY_VERIFY(!feed.process_loading);
        QCOMPARE(loads, 1);
        QCOMPARE(names(m), QStringList({"proc23", "proc22", "proc21"}));
        select_pid(m, 22);

        // The listing fails twice: no load is applied, rows, count and selection stay.
        f.process_table.listing_fails = true;
        for (int i = 0; i < 2; ++i) {
            feed.load_processes();
            QTRY_VERIFY(!feed.process_loading);
        }
        QCOMPARE(loads, 1);
        QCOMPARE(feed.rows().size(), std::size_t{3});
        QCOMPARE(feed.process_metric_values.at("processes"), 3.0);
        QCOMPARE(names(m), QStringList({"proc23", "proc22", "proc21"}));
        QCOMPARE(selected_item_pid(m), std::optional<long long>(22));

        // It recovers: pid 21 has ended meanwhile, the selection is still 22.
        f.process_table.listing_fails = false;
        // The first entry of the fake table is removed, and the next listing then lacks proc21.
        f.process_table.processes.erase(f.process_table.processes.begin());
        feed.load_processes();
        QTRY_VERIFY(!feed.process_loading);
        QCOMPARE(loads, 2);
        QCOMPARE(names(m), QStringList({"proc23", "proc22"}));
        // The selection follows pid 22 through a reload that removed another row.
        QCOMPARE(selected_item_pid(m), std::optional<long long>(22));
    }

    void no_table_loads_nothing_and_rebuild_shows_rows_again() {
        AppFixture f;
        auto app = f.make_with_processes(false);
        ProcessMonitor& m = velmora::testing::page_of<ProcessMonitor>(*app, "processus");
        ProcessFeed& feed = *app->process_feed;
        // With this fixture, load_processes starts nothing, so the flag stays clear right away.
        feed.load_processes();
        QVERIFY(!feed.process_loading);
        app->show_page("processus");
        feed.apply_process_load(make_load(FIVE));
        app->open_resource_processes("cpu");
        // The processor view of FIVE lists delta, alpha and echo.
        QTRY_COMPARE(names(m).size(), 3);
        // Switching the language rebuilds the page while keeping the processes page active.
        app->switch_language();
        QCOMPARE(app->active_page, std::string("processus"));
        // The rebuilt page forgot the view and shows every row at once, in English.
        QCOMPARE(names(m).size(), 5);
        QCOMPARE(shown_columns(m).size(), 7);
        QCOMPARE(
            m.process_model->headerData(process_column_index("network"), Qt::Horizontal, Qt::DisplayRole).toString(),
            QString("Connections"));
        QCOMPARE(m.title_label->text(), QString("Running processes"));
    }
};

int main(int argc, char** argv) {
    // Set before the application object exists, because Qt picks its platform plugin when the
    // application is constructed. The tests then run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmoraApplication app(argc, argv);
    ProcessesPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_processes_page.moc"
