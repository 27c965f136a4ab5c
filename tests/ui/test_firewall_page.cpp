// The firewall page on a scripted rule source and a fake elevation: reads and
// their failures, the order and colours of the rows, the block and delete flows
// with their questions and jobs, rebuilds, and the platform without a firewall.
#include <QApplication>
#include <QBrush>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTreeWidgetItem>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <variant>

#include "app_fixture.h"
#include "core/diagnostic/velmora_windows.h"
#include "core/network/firewall.h"
#include "testing/fake_elevation.h"
#include "testing/ps_literal.h"
#include "ui/pages/firewall_page.h"
#include "ui/shell/application.h"
#include "ui/tools/tool_tree.h"

using namespace velmora;
using namespace velmora::ui;
using velmora::network::FirewallRule;
using velmora::testing::FakeElevation;
namespace fs = std::filesystem;

namespace {

// Converts UTF-8 literals, so French texts with accents and typographic dashes compare equal to
// the QString values the page produces.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

// Answers reads from a queue (a list or a failure text); the last answer
// repeats. Reads may be held until released. Thread-safe.
class ScriptedRuleSource : public network::FirewallRuleSource {
public:
    using Answer = std::variant<std::vector<FirewallRule>, std::string>;
    // Returned by available(); tests set it to false to stand for a platform without a firewall,
    // which must leave read_firewall_rules uncalled.
    bool is_available = true;

    // A new answer replaces a last one that was served already.
    void push(Answer answer) {
        std::lock_guard guard(lock);
        if (served) answers.clear();
        served = false;
        answers.push_back(std::move(answer));
    }
    // Every read that starts after this blocks in read_firewall_rules until release(), until its
    // cancel token fires, or for at most 30 s.
    void hold() {
        std::lock_guard guard(lock);
        holding = true;
    }
    // notify_all wakes every blocked read; each one rechecks its predicate under the lock.
    void release() {
        std::lock_guard guard(lock);
        holding = false;
        changed.notify_all();
    }
    // Counts reads that have started, including ones still blocked by hold(), so tests can wait
    // for a read to be in flight.
    int reads() const {
        std::lock_guard guard(lock);
        return count;
    }
    bool available() const override { return is_available; }
    // Counts the read before waiting, then serves the front answer. It pops the front only while
    // more than one remains, so the last answer repeats. An empty queue yields an empty rule list,
    // and a string answer is thrown as the read's failure.
    std::vector<FirewallRule> read_firewall_rules(const CancelToken& cancel) override {
        std::unique_lock guard(lock);
        ++count;
        // wait_for with a predicate also returns after the 30 s timeout while still holding, so a
        // forgotten release() cannot hang a test forever.
        changed.wait_for(guard, std::chrono::seconds(30), [&] { return !holding || cancel.cancelled(); });
        Answer answer = answers.empty() ? Answer{std::vector<FirewallRule>{}} : answers.front();
        if (answers.size() > 1) {
            answers.pop_front();
        } else {
            // Marks that the remaining answer has been handed out at least once; push() uses this
            // to replace it instead of queuing behind it.
            served = true;
        }
        // The failure text becomes the std::runtime_error message that the page shows after "liste
        // précédente conservée".
        if (auto* error = std::get_if<std::string>(&answer)) throw std::runtime_error(*error);
        return std::get<std::vector<FirewallRule>>(answer);
    }

private:
    // mutable so the const reads() can lock it.
    mutable std::mutex lock;
    std::condition_variable changed;
    std::deque<Answer> answers;
    bool holding = false;
    bool served = false;
    int count = 0;
};

// Builds a rule with action "Block" and fixed values for the remaining aggregate fields. Only the
// name, direction, program and enabled text vary, and enabled defaults to "True".
FirewallRule rule(std::string name, std::string direction, std::string program, std::string enabled = "True") {
    return {std::move(name), std::move(direction), "Block", std::move(enabled), "2147483647", std::move(program)};
}

// Own rules named so that system rules sort before them by name.
std::vector<FirewallRule> mixed_rules() {
    const std::string game = "C:\\Games\\My Game!.exe";
    const std::string base = network::firewall_rule_base_name(game);
    // Own rules use base name plus false for Inbound and base name plus true for Outbound. Tests
    // rely on that pairing when they expect the inbound row first and the outbound row to lead a
    // descending name sort.
    return {
        rule("Adobe Block", "Outbound", "C:\\Program Files\\Adobe\\a.exe"),
        rule(network::firewall_rule_name(base, false), "Inbound", game),
        rule("Alpha system", "Inbound", ""),
        rule(network::firewall_rule_name(base, true), "Outbound", game),
        rule("Bad [x64]", "Outbound", "C:\\Tools\\bad.exe", "False"),
    };
}

// A finished elevated run with the given exit code and an empty third field, used as the fake
// elevation's response.
ElevatedExit ended(int code) {
    return {ElevatedExit::Kind::ended, code, ""};
}

// Creates the missing parent folders, then writes a one-byte file, enough for the folder walk to
// see it.
void touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Injected as the page's link test. A path whose status cannot be read counts as linked, exactly
// like a real symlink.
bool symlink_test(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    return ec || fs::is_symlink(status);
}

// One per test case. app is declared last, so it is destroyed first and never outlives the source,
// elevation and fixture it points to.
struct Bench {
    velmora::testing::AppFixture f;
    ScriptedRuleSource source;
    FakeElevation elevation;
    velmora::testing::TempDir temp;
    std::unique_ptr<HalvexApp> app;

    // The fake elevation writes its files under this test's own temporary folder.
    Bench() { elevation.temp_dir = temp.path(); }

    // with_source false passes no rule source at all, the other platform case checked by
    // without_a_firewall_nothing_runs. The page is built eagerly so page() works before it is
    // shown.
    void make(bool with_source = true) {
        AppServices s = f.services();
        s.firewall_rules = with_source ? &source : nullptr;
        s.elevation = &elevation;
        s.linked = &symlink_test;
        app = std::make_unique<HalvexApp>(s);
        if (!app->ensure_page_built("reseau")) throw std::logic_error("no firewall page");
    }
    FirewallPage& page() { return velmora::testing::page_of<FirewallPage>(*app, "reseau"); }
    // Shows the page and waits for its first read.
    void load(std::vector<FirewallRule> rules) {
        source.push(std::move(rules));
        app->show_page("reseau");
        QTRY_VERIFY(page().firewall_loaded);
    }
    // Finds the status label by object name in the table's window. It returns an empty string when
    // the table or label does not exist yet.
    QString status() {
        auto* label = page().table() ? page().table()->window()->findChild<QLabel*>("firewall_status") : nullptr;
        return label ? label->text() : QString();
    }
    // Takes the last column of each row, which holds the rule name (see the row cells checked in
    // own_rows_come_first_in_the_accent_colour), in on-screen order.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        ToolTree* t = page().table();
        for (const auto& id : t->get_children()) out.push_back(t->values(id).back().toStdString());
        return out;
    }
    // Filters the scripted dialogs shown so far by kind, such as "yes_no", "info" or "error".
    std::vector<velmora::testing::ScriptedDialogs::Shown> boxes(const QString& kind) const {
        std::vector<velmora::testing::ScriptedDialogs::Shown> found;
        for (const auto& box : f.dialogs.shown) {
            if (box.kind == kind) found.push_back(box);
        }
        return found;
    }
    // Clears first so exactly one row is selected before a delete.
    void select_row(int index) {
        ToolTree* t = page().table();
        t->clearSelection();
        t->topLevelItem(index)->setSelected(true);
    }
    // Returns the literal values ps_literals finds in the script of elevated call number call, in
    // script order. It returns an empty list if that call does not exist or was not decoded.
    std::vector<std::string> job_literals(std::size_t call) {
        std::vector<std::string> out;
        const auto calls = elevation.calls();
        if (call >= calls.size() || !calls[call].decoded) return out;
        for (const auto& literal : velmora::testing::ps_literals(calls[call].decoded->script))
            out.push_back(literal.value);
        return out;
    }
};

// Screenshots go to a firewall-screenshots folder beside the test executable; mkpath creates it
// when it is missing.
QString out_dir() {
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath("firewall-screenshots");
    return dir.filePath("firewall-screenshots");
}

}  // namespace

class FirewallPageTest : public QObject {
    Q_OBJECT
private slots:
    // Expected order: the own rules keep their inbound-then-outbound order at the top, then the
    // others follow by name.
    void own_rows_come_first_in_the_accent_colour() {
        Bench b;
        b.make();
        b.app->resize(1280, 720);
        b.load(mixed_rules());
        FirewallPage& p = b.page();
        const std::string base = network::firewall_rule_base_name("C:\\Games\\My Game!.exe");
        QCOMPARE(b.names(), (std::vector<std::string>{network::firewall_rule_name(base, false),
                                                      network::firewall_rule_name(base, true), "Adobe Block",
                                                      "Alpha system", "Bad [x64]"}));
        ToolTree* t = p.table();
        const QColor accent(b.app->color("accent"));
        const QColor text(b.app->color("text"));
        const auto ids = t->get_children();
        // The first two rows carry the "velmora" tag and the accent colour in column 5. Every row
        // gets "even" or "odd" by its position, not by its rule.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            QTreeWidgetItem* item = t->topLevelItem(static_cast<int>(i));
            const bool own = i < 2;
            QCOMPARE(t->tags(ids[i]).contains("velmora"), own);
            QCOMPARE(t->tags(ids[i]).contains(i % 2 == 0 ? "even" : "odd"), true);
            QCOMPARE(item->foreground(5).color(), own ? accent : text);
        }
        // The row cells: program parts, translated direction and state.
        QCOMPARE(t->values(ids[0]), (QStringList{"Games", "My Game!.exe", "C:\\Games\\My Game!.exe", "Entrant",
                                                 q("Règle active"), QString::fromStdString(b.names()[0])}));
        // "Alpha system" lands on row 3. Its empty program shows a placeholder text in the first
        // column and "-" in the next two.
        QCOMPARE(t->values(ids[3]).mid(0, 3), (QStringList{q("Règle système sans programme"), "-", "-"}));
        QCOMPARE(t->values(ids[4]).at(4), q("Règle inactive"));
        QCOMPARE(t->topLevelItem(0)->textAlignment(3), int(Qt::AlignCenter));
        // 5 rules, and 3 programs: the game, a.exe and bad.exe. The game's two rules count once,
        // and the rule with no program is not counted.
        QCOMPARE(b.status(), q("5 règles de blocage – 3 programmes isolés"));
        QVERIFY(p.loading_text().isEmpty());

        // The window must be shown and given time to paint before grab() captures a real frame.
        b.app->show();
        QTest::qWait(50);
        const QString path = QDir(out_dir()).filePath("firewall-own-rules.png");
        QVERIFY(b.app->grab().save(path));
        qInfo("%s", qPrintable(path));
    }

    // A held read keeps firewall_loading true, so the spinner text can be sampled while it runs.
    void spinner_turns_while_a_read_runs() {
        Bench b;
        b.make();
        b.source.hold();
        b.app->show_page("reseau");
        FirewallPage& p = b.page();
        QTRY_VERIFY(p.firewall_loading);
        QCOMPARE(b.status(), q("Lecture des règles du pare-feu..."));
        // Every frame shows in turn (the order is not timed: a loaded machine skips frames).
        QStringList seen;
        // Samples every half spinner period, up to 100 times, until four distinct glyphs are seen.
        // Sorting both lists checks the frame set without depending on their order.
        for (int i = 0; i < 100 && seen.size() < 4; ++i) {
            const QString glyph = p.loading_text().left(1);
            if (!seen.contains(glyph)) seen << glyph;
            QTest::qWait(FirewallPage::SPINNER_MS / 2);
        }
        std::sort(seen.begin(), seen.end());
        QStringList frames = {q("◐"), q("◓"), q("◑"), q("◒")};
        std::sort(frames.begin(), frames.end());
        QCOMPARE(seen, frames);
        QVERIFY(p.loading_text().endsWith(q(" Lecture des règles du pare-feu...")));
        b.source.release();
        QTRY_VERIFY(p.firewall_loaded);
        QVERIFY(p.loading_text().isEmpty());
    }

    // The read is started directly while held, without showing the page.
    void refresh_during_a_read_runs_one_more_read_after_it() {
        Bench b;
        b.make();
        b.source.push(mixed_rules());
        b.source.hold();
        FirewallPage& p = b.page();
        p.refresh_firewall_rules_async();
        QTRY_COMPARE(b.source.reads(), 1);
        // Both calls land while read 1 is blocked; they only set the pending flag, so they add up
        // to one extra read, not two.
        p.refresh_firewall_rules_async();
        p.refresh_firewall_rules_async();
        QVERIFY(p._firewall_refresh_pending);
        b.source.release();
        QTRY_VERIFY(p.firewall_loaded);
        QTRY_COMPARE(b.source.reads(), 2);
        QTRY_VERIFY(!p.firewall_loading);
        // Waits past the pending-refresh delay to prove no third read follows.
        QTest::qWait(FirewallPage::PENDING_REFRESH_MS + 200);
        QCOMPARE(b.source.reads(), 2);
        QVERIFY(!p._firewall_refresh_pending);
    }

    void failed_read_keeps_the_previous_list() {
        Bench b;
        b.make();
        b.load(mixed_rules());
        FirewallPage& p = b.page();
        const auto before = b.names();
        // The first load's answer was already served, so this push replaces it. "second" queues
        // behind it and would only be served by a third read, which must never happen.
        b.source.push(std::string("délai de 30 s dépassé."));
        b.source.push(std::string("second"));
        b.source.hold();
        p.refresh_firewall_rules_async();
        // Read 1 was the first load, so read 2 is this refresh, now blocked.
        QTRY_COMPARE(b.source.reads(), 2);
        p.refresh_firewall_rules_async();  // waits behind the read, dropped by its failure
        b.source.release();
        QTRY_VERIFY(!p.firewall_loading);
        QCOMPARE(b.status(), q("Actualisation impossible ; liste précédente conservée : délai de 30 s dépassé."));
        QCOMPARE(b.names(), before);
        QCOMPARE(p.firewall_rules().size(), 5u);
        QTest::qWait(FirewallPage::PENDING_REFRESH_MS + 200);
        QCOMPARE(b.source.reads(), 2);

        // Rebuilding for the language redraws from the kept list, so the failed read left the 5
        // rules in place.
        b.app->switch_language();
        QCOMPARE(b.page().table()->topLevelItemCount(), 5);
    }

    // The failure is served first and the rules second. Only re-showing the page may trigger the
    // retry.
    void first_read_that_fails_is_tried_again_on_show() {
        Bench b;
        b.make();
        b.source.push(std::string("PowerShell a échoué (code 1)."));
        b.source.push(mixed_rules());
        b.app->show_page("reseau");
        FirewallPage& p = b.page();
        QTRY_COMPARE(b.source.reads(), 1);
        QTRY_VERIFY(!p.firewall_loading);
        // A failed first read leaves firewall_loaded false, which is what makes the next show read
        // again.
        QVERIFY(!p.firewall_loaded);
        QVERIFY(b.status().startsWith(q("Actualisation impossible")));
        b.app->show_page("accueil");
        b.app->show_page("reseau");
        QTRY_VERIFY(p.firewall_loaded);
        QCOMPARE(b.source.reads(), 2);
        // Once shown, showing the page again reads nothing more.
        b.app->show_page("accueil");
        b.app->show_page("reseau");
        QTest::qWait(100);
        QCOMPARE(b.source.reads(), 2);
    }

    // A theme switch destroys the table widget; the new one must be filled from the stored rules
    // without a second read.
    void rebuild_shows_the_stored_list_at_once() {
        Bench b;
        b.make();
        b.load(mixed_rules());
        const auto before = b.names();
        QPointer<ToolTree> old_table = b.page().table();
        b.app->switch_theme();
        QVERIFY(old_table.isNull());
        QVERIFY(b.page().table());
        QCOMPARE(b.names(), before);
        b.app->switch_language();
        QCOMPARE(b.names(), before);
        // After the language switch the status and the direction column are in English, still with
        // no new read.
        QCOMPARE(b.status(), q("5 block rules - 3 isolated programs"));
        QCOMPARE(b.page().table()->values(b.page().table()->get_children()[0]).at(3), q("Inbound"));
        QCOMPARE(b.page().table()->tags(b.page().table()->get_children()[0]).contains("velmora"), true);
        QCOMPARE(b.source.reads(), 1);
    }

    // Each click on the same column toggles the direction: ascending, descending, ascending.
    void heading_clicks_sort_and_a_new_read_restores_the_order() {
        Bench b;
        b.make();
        b.load(mixed_rules());
        FirewallPage& p = b.page();
        const auto original = b.names();
        p.sort_firewall_rules("name");
        QCOMPARE(b.names().front(), std::string("Adobe Block"));
        p.sort_firewall_rules("name");
        // Descending: the own OUT rule ("velmora ... - out") comes first.
        QCOMPARE(b.names().front(), original[1]);
        QCOMPARE(b.names().back(), std::string("Adobe Block"));
        p.sort_firewall_rules("name");
        QCOMPARE(b.names().front(), std::string("Adobe Block"));
        // Rows keep their tags when moved.
        ToolTree* t = p.table();
        for (const auto& id : t->get_children()) {
            // rule_of_row must follow the row, so its own/other status must still match the row's
            // tag after sorting.
            const bool own = network::is_own_firewall_rule(*p.rule_of_row(id));
            QCOMPARE(t->tags(id).contains("velmora"), own);
        }
        // A new column starts ascending, as the checks on _firewall_sort show.
        p.sort_firewall_rules("enabled");
        QCOMPARE(b.names().back(), std::string("Bad [x64]"));  // "Règle inactive" after "Règle active"
        QCOMPARE(p._firewall_sort.column, std::string("enabled"));
        QVERIFY(!p._firewall_sort.descending);
        // A fresh read restores the page's default order, own rules first, but keeps the chosen
        // sort column.
        p.refresh_firewall_rules_async();
        QTRY_COMPARE(b.source.reads(), 2);
        QTRY_VERIFY(!p.firewall_loading);
        QCOMPARE(b.names(), original);
        QCOMPARE(p._firewall_sort.column, std::string("enabled"));
    }

    void cancel_or_no_starts_no_job() {
        Bench b;
        b.make();
        b.load(mixed_rules());
        FirewallPage& p = b.page();
        velmora::testing::TempDir dir;
        touch(dir / "tool.exe");
        touch(dir / "folder" / "a.exe");
        // Cancelled file dialog, answered No, cancelled folder dialog, folder answered No.
        p.block_firewall_file();
        b.f.dialogs.file_answers = {QString::fromStdString((dir / "tool.exe").string())};
        p.block_firewall_file();
        // A path that does not exist gets no question: only the tool.exe and folder questions are
        // counted below.
        b.f.dialogs.file_answers = {QString::fromStdString((dir / "missing.exe").string())};
        p.block_firewall_file();
        p.block_firewall_folder();
        b.f.dialogs.file_answers = {QString::fromStdString((dir / "folder").string())};
        p.block_firewall_folder();
        // The folder is walked in the background, so its question only appears once walking ends.
        QTRY_VERIFY(!p.walking);
        QTRY_COMPARE(b.boxes("yes_no").size(), 2u);
        b.select_row(0);
        // Delete asks a third question, which is also answered No.
        p.delete_selected_firewall_rule();
        QCOMPARE(b.boxes("yes_no").size(), 3u);
        // Leaves time for any job that might start late; none may reach the elevation, and the
        // maintenance slot stays free.
        QTest::qWait(300);
        QVERIFY(b.elevation.calls().empty());
        QVERIFY(!b.app->_maintenance_busy());
        QVERIFY(b.boxes("yes_no")[0].text.contains(QString::fromStdString((dir / "tool.exe").string())));
    }

    // Three executables in nested folders, one of them with an upper-case .EXE and one with an
    // apostrophe, plus a .dll that the walk must skip.
    void blocking_a_folder_of_three_executables() {
        Bench b;
        b.make();
        b.load(mixed_rules());
        FirewallPage& p = b.page();
        velmora::testing::TempDir dir;
        touch(dir / "Game" / "game.exe");
        touch(dir / "Game" / "bin" / "helper.EXE");
        touch(dir / "Game" / "Tools" / "it's.exe");
        touch(dir / "Game" / "engine.dll");
        const QString folder = QString::fromStdString((dir / "Game").string());
        b.f.dialogs.file_answers = {folder};
        b.f.dialogs.yes_no_answers = {true};
        b.elevation.respond = [](const FakeElevation::Call&) { return ended(0); };
        p.block_firewall_folder();
        QTRY_COMPARE(b.elevation.calls().size(), 1u);
        const auto question = b.boxes("yes_no").at(0);
        QCOMPARE(question.title, q("Contrôle du pare-feu"));
        QVERIFY(question.text.contains(folder));
        QVERIFY(question.text.contains(q("Exécutables détectés : 3")));
        // Two rules per executable: 3 executables give 6 rules.
        QVERIFY(question.text.contains(q("Règles créées : 6")));
        const auto literals = b.job_literals(0);
        // Paths in the job are canonical, so the expected paths are canonicalised too and match
        // even if the temporary folder's path holds a link.
        const fs::path root = fs::canonical(dir / "Game");
        for (const fs::path& exe : {root / "bin" / "helper.EXE", root / "game.exe", root / "Tools" / "it's.exe"}) {
            // Each executable appears exactly once as a path literal and once as its rule base
            // name.
            QCOMPARE(std::count(literals.begin(), literals.end(), exe.string()), 1);
            QCOMPARE(std::count(literals.begin(), literals.end(), network::firewall_rule_base_name(exe.string())), 1);
        }
        // The job's end reads the rules again; no error box for code 0.
        QTRY_COMPARE(b.source.reads(), 2);
        QVERIFY(b.boxes("error").empty());
    }

    void folder_without_executables_says_so() {
        Bench b;
        b.make();
        // An empty list still marks the page loaded, so the folder action is not blocked by a
        // read.
        b.load({});
        velmora::testing::TempDir dir;
        touch(dir / "lib" / "a.dll");
        b.f.dialogs.file_answers = {QString::fromStdString((dir / "lib").string())};
        b.page().block_firewall_folder();
        QTRY_COMPARE(b.boxes("info").size(), 1u);
        QCOMPARE(b.boxes("info")[0].text, q("Aucun exécutable .exe trouvé dans ce dossier."));
        QVERIFY(b.boxes("yes_no").empty());
        QVERIFY(b.elevation.calls().empty());
    }

    // SystemRoot is set before make(), so the app it builds sees this temporary folder as the
    // Windows folder.
    void windows_folder_is_never_blocked() {
        Bench b;
        velmora::testing::TempDir dir;
        const fs::path windows = fs::canonical(dir.path()) / "Windows";
        touch(windows / "System32" / "svchost.exe");
        b.f.environment.vars["SystemRoot"] = windows.string();
        b.make();
        b.load({});
        FirewallPage& p = b.page();
        b.f.dialogs.file_answers = {QString::fromStdString(windows.string())};
        // The folder holds svchost.exe, yet the walk reports no executable, so files under the
        // Windows folder are left out.
        p.block_firewall_folder();
        QTRY_COMPARE(b.boxes("info").size(), 1u);
        QCOMPARE(b.boxes("info")[0].text, q("Aucun exécutable .exe trouvé dans ce dossier."));
        b.f.dialogs.file_answers = {QString::fromStdString((windows / "System32" / "svchost.exe").string())};
        p.block_firewall_file();
        // Compared without waiting: refusing a single file under the Windows folder happens at
        // once, with no question and no job.
        QCOMPARE(b.boxes("info").size(), 2u);
        QVERIFY(b.boxes("info")[1].text.contains(q("dossier Windows")));
        QVERIFY(b.boxes("yes_no").empty());
        QVERIFY(b.elevation.calls().empty());
    }

    void failed_change_says_so_then_reads_again() {
        Bench b;
        b.make();
        b.load(mixed_rules());
        velmora::testing::TempDir dir;
        touch(dir / "tool.exe");
        // Every elevated call reports a declined run.
        b.elevation.respond = [](const FakeElevation::Call&) {
            return ElevatedExit{ElevatedExit::Kind::declined, 1223, ""};
        };
        b.f.dialogs.file_answers = {QString::fromStdString((dir / "tool.exe").string())};
        b.f.dialogs.yes_no_answers = {true};
        b.page().block_firewall_file();
        QTRY_COMPARE(b.boxes("error").size(), 1u);
        QCOMPARE(b.boxes("error")[0].title, q("Velmora"));
        // Even a declined change triggers a new read, and the job still carried the chosen path
        // exactly once.
        QVERIFY(b.boxes("error")[0].text.startsWith(q("Modification non confirmée.\n")));
        QTRY_COMPARE(b.source.reads(), 2);
        const auto literals = b.job_literals(0);
        QCOMPARE(std::count(literals.begin(), literals.end(), (dir / "tool.exe").string()), 1);
    }

    // 1000 executables in separate folders must still become one elevated call.
    void a_thousand_executables_are_one_job() {
        Bench b;
        b.make();
        b.load({});
        velmora::testing::TempDir dir;
        for (int i = 0; i < 1000; ++i) touch(dir / "Library" / ("Game " + std::to_string(i)) / "game.exe");
        b.f.dialogs.file_answers = {QString::fromStdString((dir / "Library").string())};
        b.f.dialogs.yes_no_answers = {true};
        b.page().block_firewall_folder();
        // Walking 1000 folders can be slow on a loaded machine, hence the 30 s limit.
        QTRY_VERIFY_WITH_TIMEOUT(!b.page().walking, 30000);
        QTRY_COMPARE(b.elevation.calls().size(), 1u);
        QVERIFY(b.boxes("yes_no").at(0).text.contains(q("Exécutables détectés : 1000")));
        QVERIFY(b.boxes("yes_no").at(0).text.contains(q("Règles créées : 2000")));
        const auto calls = b.elevation.calls();
        QVERIFY(calls[0].decoded);
        // Packed on the command line or, when too long for it, in the payload file.
        QVERIFY(calls[0].decoded->packed || calls[0].decoded->payload);
        QVERIFY(!calls[0].decoded->payload_refused);
        // 2007 literals in all, of which 2000 are one path and one base name for each of the 1000
        // executables.
        QCOMPARE(b.job_literals(0).size(), std::size_t(1 + 2000 + 1 + 4 + 1));
        // No second call may follow, for example by splitting the list into several jobs.
        QTest::qWait(300);
        QCOMPARE(b.elevation.calls().size(), 1u);
    }

    void deleting_takes_exactly_the_selected_rule() {
        Bench b;
        b.make();
        b.load(mixed_rules());
        FirewallPage& p = b.page();
        // "Bad [x64]" is the last row.
        b.select_row(4);
        b.f.dialogs.yes_no_answers = {true};
        // The exit code the job uses when no rule matched, which the page must report as an error.
        b.elevation.respond = [](const FakeElevation::Call&) { return ended(network::FIREWALL_NONE_MATCHED_EXIT); };
        p.delete_selected_firewall_rule();
        QCOMPARE(b.boxes("yes_no").at(0).text, q("Supprimer cette règle de pare-feu ?\n\nBad [x64]"));
        QTRY_COMPARE(b.elevation.calls().size(), 1u);
        const auto literals = b.job_literals(0);
        // The rule is matched by name, direction and program, each passed once. The script must
        // not use -DisplayName.
        for (const char* value : {"Bad [x64]", "Outbound", "C:\\Tools\\bad.exe"})
            QCOMPARE(std::count(literals.begin(), literals.end(), std::string(value)), 1);
        QVERIFY(b.elevation.calls()[0].decoded->script.find("-DisplayName") == std::string::npos);
        QTRY_COMPARE(b.boxes("error").size(), 1u);
        QCOMPARE(b.boxes("error")[0].text,
                 q("Suppression non confirmée.\nAucune règle de ce nom, de ce sens et de ce programme n’existe plus."));
        QTRY_COMPARE(b.source.reads(), 2);
        // Nothing selected: nothing asked.
        QTRY_VERIFY(!p.firewall_loading);
        p.table()->clearSelection();
        p.delete_selected_firewall_rule();
        QCOMPARE(b.boxes("yes_no").size(), 1u);
    }

    // A job already holds the maintenance slot, so each firewall action must answer with an info
    // box before opening any dialog.
    void a_running_job_refuses_before_any_dialog() {
        Bench b;
        b.make();
        b.load(mixed_rules());
        FirewallPage& p = b.page();
        // The held elevation keeps the started job running until release().
        b.elevation.hold();
        QVERIFY(b.app->start_maintenance_job("exit 0", [](const JobResult&) {}));
        QTRY_COMPARE(b.elevation.held(), 1u);
        b.select_row(0);
        p.block_firewall_file();
        p.block_firewall_folder();
        p.delete_selected_firewall_rule();
        const auto infos = b.boxes("info");
        QCOMPARE(infos.size(), 3u);
        for (const auto& box : infos) QCOMPARE(box.text, q("Une opération est déjà en cours."));
        // No file, folder or yes/no dialog.
        QCOMPARE(b.f.dialogs.shown.size(), 3u);
        // Releasing lets the job finish before the bench is destroyed.
        b.elevation.release();
        QTRY_VERIFY(!b.app->_maintenance_busy());
    }

    void without_a_firewall_nothing_runs() {
        // Both a missing source and an unavailable source must behave the same.
        for (bool with_source : {false, true}) {
            Bench b;
            b.source.is_available = false;
            b.make(with_source);
            b.app->show_page("reseau");
            FirewallPage& p = b.page();
            // Neither an explicit first load nor a refresh may call the source.
            p.first_load();
            p.refresh_firewall_rules_async();
            QTest::qWait(100);
            QCOMPARE(b.source.reads(), 0);
            QCOMPARE(b.status(), q("Disponible sous Windows uniquement."));
            p.block_firewall_file();
            p.block_firewall_folder();
            p.delete_selected_firewall_rule();
            // Each action answers with only this info box.
            QCOMPARE(b.f.dialogs.shown.size(), 3u);
            for (const auto& box : b.f.dialogs.shown) {
                QCOMPARE(box.kind, QString("info"));
                QCOMPARE(box.text, q("Disponible sous Windows uniquement."));
            }
            QVERIFY(b.elevation.calls().empty());
            b.app->switch_language();
            QCOMPARE(b.status(), q("Available on Windows only."));
        }
    }
};

int main(int argc, char** argv) {
    // Must be set before the application object is built, so tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmoraApplication app(argc, argv);
    FirewallPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_firewall_page.moc"
