// The uninstall page: loading and counting, the busy state, the uninstall
// flow and its verification, leftovers and their quarantine, invalid entries,
// the Windows-only answers, rebuilds, the information window and quitting
// during a job. The programs come from a scripted source.
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "app_fixture.h"
#include "core/app/config.h"
#include "core/registry/memory_registry.h"
#include "core/uninstaller/program_icons.h"
#include "core/uninstaller/stale_entry.h"
#include "os/linked.h"
#include "testing/fake_shell_open.h"
#include "ui/base/qt_image_codec.h"
#include "ui/pages/software_info_window.h"
#include "ui/pages/uninstaller_panel.h"
#include "ui/shell/application.h"
#include "ui/widgets/action_button.h"

using namespace velmora;
using namespace velmora::ui;
using uninstaller::ProgramRecord;
using velmora::testing::AppFixture;
using velmora::testing::read_text;
using velmora::testing::write_text;
namespace fs = std::filesystem;

namespace {

QString q(const char* text) {
    return QString::fromUtf8(text);
}

// Builds a desktop-kind record with a fixed version and publisher and an uninstall command under
// C:\Apps\<name>. The registry key equals the name, and both scope and hive take the argument,
// which is user scope by default. The view is fixed at 256, and the invalid-entry test expects its
// backup to carry that value back.
ProgramRecord desktop(const std::string& name, const std::string& scope = uninstaller::SCOPE_USER) {
    ProgramRecord r;
    r.name = name;
    r.version = "1.0";
    r.publisher = "Maker";
    r.scope = r.hive = scope;
    r.kind = uninstaller::KIND_DESKTOP;
    r.command = "C:\\Apps\\" + name + "\\unins000.exe";
    r.key = name;
    r.view = 256;
    return r;
}

// Programs as a test scripts them. Calls come from the panel's worker.
class FakePrograms : public uninstaller::ProgramSource {
public:
    // Runs on the panel's worker. The call is counted before any waiting, so a held, cancelled or
    // failing inventory still shows in inventories(). While held, it rechecks cancellation every 5
    // ms; wait_for releases the lock meanwhile, so set and set_hold can still run. A cancelled
    // call throws LaunchCancelled; otherwise the scripted error is thrown, and without one a copy
    // of current is returned.
    std::vector<ProgramRecord> inventory(const CancelToken& cancel) override {
        std::unique_lock<std::mutex> l(lock);
        ++inventory_count;
        while (hold && !cancel.cancelled()) changed.wait_for(l, std::chrono::milliseconds(5));
        if (cancel.cancelled()) throw LaunchCancelled("cancelled");
        if (inventory_error) throw std::runtime_error(*inventory_error);
        return current;
    }
    bool manages_programs() const override { return manages; }
    // The name is recorded before the wait and before the scripted error, so uninstalls() lists
    // every attempt, including failed ones. Cancellation here only ends the hold; it does not
    // throw. The call then goes on to the error, the hook and a return of 0.
    int uninstall(const ProgramRecord& app, const CancelToken& cancel) override {
        std::unique_lock<std::mutex> l(lock);
        uninstalled.push_back(app.name);
        while (hold_uninstall && !cancel.cancelled()) changed.wait_for(l, std::chrono::milliseconds(5));
        if (uninstall_error) throw std::runtime_error(*uninstall_error);
        if (after_uninstall) after_uninstall();
        return 0;
    }

    // Replaces the list that the next inventory returns; tests set it before the refresh or
    // uninstall whose verification should see it.
    void set(std::vector<ProgramRecord> records) {
        std::lock_guard<std::mutex> l(lock);
        current = std::move(records);
    }
    // notify_all wakes a held inventory at once instead of at its next 5 ms timeout.
    // hold_uninstall has no such setter, so the uninstall wait only sees its change on a timeout.
    void set_hold(bool value) {
        std::lock_guard<std::mutex> l(lock);
        hold = value;
        changed.notify_all();
    }
    // Read under the lock because the worker thread increments the count.
    int inventories() {
        std::lock_guard<std::mutex> l(lock);
        return inventory_count;
    }
    // Returns a copy taken under the lock, so the caller can inspect it while the worker keeps
    // appending.
    std::vector<std::string> uninstalls() {
        std::lock_guard<std::mutex> l(lock);
        return uninstalled;
    }

    // Reported by manages_programs(); setting it to false makes the panel answer every change with
    // the Windows-only message, as changes_are_windows_only_elsewhere checks.
    bool manages = true;
    bool hold_uninstall = false;
    std::optional<std::string> inventory_error, uninstall_error;
    // Because it runs while the fake's mutex is held, the hook must not call set, set_hold,
    // inventories or uninstalls, which lock the same non-recursive std::mutex.
    std::function<void()> after_uninstall;  // under the lock

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<ProgramRecord> current;
    // Guarded by the lock and changed only through set_hold, which also signals the condition
    // variable.
    bool hold = false;
    int inventory_count = 0;
    std::vector<std::string> uninstalled;
};

// Dialogs whose yes/no questions can also act (change the disk) before answering.
class ActingDialogs : public velmora::testing::ScriptedDialogs {
public:
    // Called with the question's title before the scripted answer is taken, so a test can change
    // the disk between the panel's analysis and the action that follows a yes.
    std::function<void(const QString& title)> on_question;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override {
        if (on_question) on_question(title);
        // The base class still supplies the scripted answer and records the dialog, so shown() and
        // last_text() see it.
        return ScriptedDialogs::ask_yes_no(parent, title, text);
    }
};

// Members are destroyed in reverse order, so app, declared last, goes before the fakes it points
// to. Fakes that matter for the automatic first inventory must be scripted before make().
struct Bench {
    AppFixture f;
    ActingDialogs dialogs;
    FakePrograms programs;
    MemoryRegistry registry;
    velmora::testing::FakeShellOpen shell;
    std::unique_ptr<HalvexApp> app;

    UninstallerPanel& panel() { return velmora::testing::page_of<UninstallerPanel>(*app, "desinstallation"); }
    // Copies the fixture's services and swaps in the bench's fakes by address; only os::linked is
    // the real object.
    void make() {
        AppServices s = f.services();
        s.dialogs = &dialogs;
        s.programs = &programs;
        s.registry = &registry;
        s.linked = &os::linked;
        s.shell_open = &shell;
        app = std::make_unique<HalvexApp>(s);
        // Pages are built after the first paint; the tests read the widgets at once.
        if (!app->ensure_page_built("desinstallation")) throw std::logic_error("no uninstall page");
    }
    // A loaded table of `records`, shown.
    void load(std::vector<ProgramRecord> records) {
        // The records are set before the page is shown and refreshed, so the inventory started
        // here returns them. QTRY_VERIFY then waits until the worker has finished and the table is
        // filled.
        programs.set(std::move(records));
        app->show_page("desinstallation");
        UninstallerPanel& p = panel();
        p.refresh();
        QTRY_VERIFY(!p.busy);
    }
    // Clears first so that exactly one row is selected; the panel acts on the selected row.
    void select(int row) {
        QTreeWidget* t = panel().table;
        t->clearSelection();
        t->topLevelItem(row)->setSelected(true);
    }
    QString status() { return panel().status_label->text(); }
    bool uninstall_enabled() { return panel().uninstall_button->enabled; }
    // Counts the recorded dialogs matching both kind and title; each comparison adds 1 or 0.
    int shown(const char* kind, const QString& title) {
        int n = 0;
        for (const auto& s : dialogs.shown) n += s.kind == kind && s.title == title;
        return n;
    }
    // Returns an empty string when no dialog was shown, so a comparison fails instead of reading
    // past the end.
    QString last_text() { return dialogs.shown.empty() ? QString() : dialogs.shown.back().text; }
};

// Renders the icon at the panel's ICON_SIZE square and reads one pixel of the result.
QColor pixel(const QIcon& icon, int x, int y) {
    return icon.pixmap(uninstaller::ICON_SIZE, uninstaller::ICON_SIZE).toImage().pixelColor(x, y);
}

// Encodes the image into in-memory PNG bytes, the form ProgramRecord::icon_png holds.
std::vector<std::uint8_t> png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

}  // namespace

// Each slot builds its own Bench, so no program list, dialog answer or window is shared between
// tests.
class UninstallerPanelTest : public QObject {
    Q_OBJECT
private slots:
    void loads_by_itself_and_counts() {
        Bench b;
        // A solid red 24 x 24 picture, encoded to PNG for Beta, so its row's own icon can be told
        // from the drawn one.
        QImage red(24, 24, QImage::Format_ARGB32);
        red.fill(QColor("#ff0000"));
        ProgramRecord with_icon = desktop("Beta");
        with_icon.icon_png = png_of(red);
        ProgramRecord broken = desktop("Gamma");
        // Three bytes that do not decode, so Gamma gets the same drawn icon as Alpha, which has
        // none.
        broken.icon_png = std::vector<std::uint8_t>{1, 2, 3};
        // Set before make() because the panel starts its first inventory by itself after start-up.
        b.programs.set({desktop("Alpha"), with_icon, broken});
        b.make();
        UninstallerPanel& p = b.panel();
        // Before that timer fires, the page shows the automatic-loading message and the button
        // stays disabled.
        QCOMPARE(p.status_label->text(), q("Chargement automatique des applications…"));
        QCOMPARE(p.selection_label->text(), q("Sélectionnez une application dans la liste."));
        QVERIFY(!b.uninstall_enabled());
        // The first inventory starts on its own about a second after start-up.
        QTRY_COMPARE_WITH_TIMEOUT(b.status(), q("3 applications détectées."), 10000);
        // Exactly one inventory ran, the automatic one.
        QCOMPARE(b.programs.inventories(), 1);
        QTreeWidget* t = p.table;
        QCOMPARE(t->topLevelItemCount(), 3);
        QCOMPARE(t->headerItem()->text(1), q("Application"));
        QCOMPARE(t->headerItem()->text(3), q("Éditeur"));
        QCOMPARE(t->topLevelItem(1)->text(1), q("Beta"));
        // Column 4 holds the scope; user scope reads "Utilisateur".
        QCOMPARE(t->topLevelItem(1)->text(4), q("Utilisateur"));
        // The icon column is 40 px wide and the name column 300 px.
        QCOMPARE(t->header()->sectionSize(0), 40);
        QCOMPARE(t->header()->sectionSize(1), 300);
        // The drawn stand-in where there is no icon or it cannot be decoded.
        for (int row : {0, 2}) {
            const QIcon icon = t->topLevelItem(row)->icon(0);
            QCOMPARE(pixel(icon, 1, 1).alpha(), 0);
            QCOMPARE(pixel(icon, 4, 4), QColor("#3488ee"));
            QCOMPARE(pixel(icon, 12, 12), QColor("#dcecff"));
        }
        QCOMPARE(pixel(t->topLevelItem(1)->icon(0), 1, 1), QColor("#ff0000"));
        // Shown again with rows: no new inventory.
        b.app->show_page("accueil");
        b.app->show_page("desinstallation");
        QTest::qWait(150);
        QCOMPARE(b.programs.inventories(), 1);
        b.select(1);
        QCOMPARE(p.selection_label->text(), q("Beta"));
        QVERIFY(b.uninstall_enabled());
    }

    void showing_the_page_refreshes_while_it_is_empty() {
        Bench b;
        // The message of a failing inventory appears in the status after the prefix "Échec : ".
        b.programs.inventory_error = "Inventaire Store indisponible : refusé";
        b.make();
        UninstallerPanel& p = b.panel();
        b.app->show_page("desinstallation");
        QTRY_COMPARE(b.status(), q("Échec : Inventaire Store indisponible : refusé"));
        // Taken after the failure, while the table is still empty.
        const int before = b.programs.inventories();
        b.app->show_page("accueil");
        // Returning to a page without rows starts another inventory. It fails again, so exactly
        // one more call is counted and rows stays empty.
        b.app->show_page("desinstallation");
        QTRY_VERIFY(!p.busy);
        QCOMPARE(b.programs.inventories(), before + 1);
        QVERIFY(p.rows.empty());
    }

    void a_running_job_disables_the_button_and_the_menu() {
        Bench b;
        b.make();
        b.load({desktop("Alpha"), desktop("Beta")});
        UninstallerPanel& p = b.panel();
        // The held inventory keeps the worker busy. busy is already true right after refresh()
        // returns, before the worker runs.
        b.programs.set_hold(true);
        p.refresh();
        QVERIFY(p.busy);
        QCOMPARE(b.status(), q("Lecture des programmes installés…"));
        // Selecting a row while a job runs does not enable the button.
        b.select(0);
        QVERIFY(!b.uninstall_enabled());
        // No actions menu while busy; the three actions that follow must show no dialog and start
        // no uninstall.
        QCOMPARE(p.open_actions_menu(false), nullptr);
        p.remove();
        p.stale_entry();
        p.residue_dialog();
        QVERIFY(b.dialogs.shown.empty());
        QVERIFY(b.programs.uninstalls().empty());
        // Once the hold is released the job ends, and the selection made during it now enables the
        // button.
        b.programs.set_hold(false);
        QTRY_VERIFY(!p.busy);
        QVERIFY(b.uninstall_enabled());
        QMenu* menu = p.open_actions_menu(false);
        QVERIFY(menu);
        QStringList entries;
        // Separators are written as "-" so the list records where the menu is divided.
        for (QAction* a : menu->actions()) entries << (a->isSeparator() ? QString("-") : a->text());
        QCOMPARE(entries, QStringList({q("Analyser les fichiers restants…"), q("Retirer une entrée invalide…"), "-",
                                       q("Ouvrir les paramètres Windows")}));
        // The menu is returned to the caller, who deletes it.
        delete menu;
    }

    // Selecting a record named "Velmora 2026" and invoking the button gives an info dialog titled
    // "Velmora". No uninstall is started and the panel does not become busy.
    void the_program_itself_is_never_uninstalled() {
        Bench b;
        b.make();
        b.load({desktop("Velmora 2026")});
        b.select(0);
        b.panel().uninstall_button->invoke();
        QCOMPARE(b.shown("info", "Velmora"), 1);
        QCOMPARE(b.last_text(), q("La version de test ne se désinstalle pas elle-même et ne modifie pas votre Velmora "
                                  "installé."));
        QVERIFY(b.programs.uninstalls().empty());
        QVERIFY(!b.panel().busy);
    }

    void an_uninstall_is_verified_by_a_new_inventory() {
        Bench b;
        b.make();
        b.load({desktop("Alpha Tool"), desktop("Beta")});
        UninstallerPanel& p = b.panel();
        b.select(0);
        // No: nothing starts.
        p.remove();
        // With no scripted answer the question comes back as no, so the dialog is counted but
        // nothing is uninstalled.
        QCOMPARE(b.shown("yes_no", q("Désinstaller")), 1);
        QCOMPARE(b.last_text(), q("Lancer le désinstalleur officiel de Alpha Tool ?\nVos documents ne seront pas "
                                  "supprimés par Velmora."));
        QVERIFY(b.programs.uninstalls().empty());
        // Yes, but the program is still listed afterwards.
        b.dialogs.yes_no_answers = {true};
        // The status changes as soon as remove() returns, and previous holds the record being
        // uninstalled until the verifying inventory ends.
        p.remove();
        QCOMPARE(b.status(), q("Désinstalleur lancé : suivez ses indications. Vérification à sa fermeture…"));
        QVERIFY(p.previous);
        // The fake still lists Alpha Tool, so the new inventory cannot confirm the removal.
        // completed stays empty and previous is cleared.
        QTRY_COMPARE(b.status(), q("Toujours présent dans l’inventaire : désinstallation non confirmée."));
        QCOMPARE(b.programs.uninstalls(), std::vector<std::string>{"Alpha Tool"});
        QVERIFY(!p.completed);
        QVERIFY(!p.previous);
        // Without a completed record, the leftover analysis only explains when it becomes
        // available.
        p.residue_dialog();
        QCOMPARE(b.shown("info", q("Analyse des restes")), 1);
        QCOMPARE(b.last_text(),
                 q("Disponible après une désinstallation classique confirmée par un nouvel inventaire."));
        // Again, and now it is gone.
        b.select(0);
        b.dialogs.yes_no_answers = {true};
        // Set before remove() so that the verifying inventory no longer lists Alpha Tool. This
        // confirms the removal: completed takes the record and one row remains.
        b.programs.set({desktop("Beta")});
        p.remove();
        QTRY_COMPARE(b.status(), q("Le programme n’apparaît plus dans l’inventaire. Les données personnelles ont été "
                                   "conservées."));
        QVERIFY(p.completed);
        QCOMPARE(p.completed->name, std::string("Alpha Tool"));
        QCOMPARE(p.table->topLevelItemCount(), 1);
    }

    void a_failed_uninstall_starts_no_inventory() {
        Bench b;
        b.make();
        b.load({desktop("Alpha")});
        UninstallerPanel& p = b.panel();
        const int before = b.programs.inventories();
        // The uninstall throws, so the status shows the message after "Échec : ".
        b.programs.uninstall_error = "Code 5 : Accès refusé.";
        b.select(0);
        b.dialogs.yes_no_answers = {true};
        p.remove();
        QTRY_COMPARE(b.status(), q("Échec : Code 5 : Accès refusé."));
        QTest::qWait(150);
        // After the wait no verifying inventory has started. previous stays set and the button is
        // enabled again for another try.
        QCOMPARE(b.programs.inventories(), before);
        QVERIFY(p.previous);
        QVERIFY(b.uninstall_enabled());
    }

    void a_removed_store_package_has_no_leftover_analysis() {
        Bench b;
        b.make();
        // An empty table; completed is then set directly to a Store package, for which the
        // leftover flow answers with an info dialog instead of analysing.
        b.load({});
        ProgramRecord appx;
        appx.name = "Game";
        appx.kind = uninstaller::KIND_APPX;
        b.panel().completed = appx;
        b.panel().residue_dialog();
        QCOMPARE(b.shown("info", q("Analyse des restes")), 1);
    }

    void leftovers_go_to_the_quarantine_unless_they_changed() {
        Bench b;
        const fs::path local = b.f.data / "Local", roaming = b.f.data / "Roaming";
        // Two folders match the name "My Tool 2", one spelled MyTool2 and one my-tool-2; "Shared"
        // does not match. Each holds a file, so its presence after a move can be checked.
        for (const fs::path& p : {local / "MyTool2", roaming / "my-tool-2", local / "Shared"}) {
            fs::create_directories(p);
            write_text(p / "prefs.ini", "x");
        }
        // Points LOCALAPPDATA and APPDATA at the test folders, so the analysis searches only
        // there.
        b.f.environment.vars = {{"LOCALAPPDATA", path_to_utf8(local)}, {"APPDATA", path_to_utf8(roaming)}};
        b.make();
        b.load({});
        UninstallerPanel& p = b.panel();
        // Set directly, as if a confirmed uninstall had just finished.
        p.completed = desktop("My Tool 2");
        // Refused at the question: nothing moves.
        p.residue_dialog();
        // The analysis runs on the worker. Its question lists the two matching folders, one per
        // line, and leaves out Shared.
        QCOMPARE(b.status(), q("Analyse des fichiers restants…"));
        QTRY_COMPARE(b.shown("yes_no", q("Restes du logiciel")), 1);
        QCOMPARE(b.last_text(), q(path_to_utf8(local / "MyTool2").c_str()) + "\n" +
                                    q(path_to_utf8(roaming / "my-tool-2").c_str()) + "\n\n" +
                                    q("Ces dossiers peuvent contenir des préférences. Les déplacer dans une "
                                      "quarantaine locale récupérable ?"));
        QVERIFY(fs::exists(local / "MyTool2"));
        // Accepted, but the second folder gains a link before the move.
        b.dialogs.yes_no_answers = {true};
        // Runs after the analysis and before any move: a link into Shared appears inside the
        // second folder, so that folder no longer matches what was analysed.
        b.dialogs.on_question = [&](const QString&) {
            fs::create_directory_symlink(local / "Shared", roaming / "my-tool-2" / "link");
        };
        p.residue_dialog();
        // The first folder was moved before the check failed on the second, which stays in place
        // with its file.
        QTRY_COMPARE(b.status(), q("Échec : Le dossier a changé depuis l’analyse."));
        QVERIFY(!fs::exists(local / "MyTool2"));
        QVERIFY(fs::exists(roaming / "my-tool-2" / "prefs.ini"));
        // One quarantine folder was created. Its restore.json lists only the folder that was
        // moved, under its original path.
        const fs::path quarantine_root = b.f.services().app_data_dir / "quarantine";
        std::vector<fs::path> made;
        for (const auto& e : fs::directory_iterator(quarantine_root)) made.push_back(e.path());
        QCOMPARE(made.size(), std::size_t(1));
        const Json manifest = Json::parse(read_text(made[0] / "restore.json"));
        QCOMPARE(manifest.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(manifest[0]["original"].get<std::string>()),
                 QString::fromStdString(path_to_utf8(local / "MyTool2")));
        // The link goes: the flow can run again and moves what is left; the
        // completed record stays for that.
        fs::remove(roaming / "my-tool-2" / "link");
        b.dialogs.on_question = nullptr;
        b.dialogs.yes_no_answers = {true};
        p.residue_dialog();
        QTRY_VERIFY(b.status().startsWith(q("Quarantaine créée : ")));
        QVERIFY(!fs::exists(roaming / "my-tool-2"));
        QVERIFY(fs::exists(local / "Shared" / "prefs.ini"));
        QVERIFY(p.completed);
        // Nothing left: the answer says so.
        p.residue_dialog();
        QTRY_COMPARE(b.shown("info", q("Analyse")), 1);
    }

    void invalid_entries_are_checked_backed_up_and_removed() {
        Bench b;
        b.make();
        // An uninstaller file that really exists, so a record pointing to it is not treated as
        // invalid.
        const fs::path existing = b.f.data / "Here" / "unins000.exe";
        fs::create_directories(existing.parent_path());
        write_text(existing, "MZ");
        const std::string gone = path_to_utf8(b.f.data / "Gone" / "unins000.exe");
        // Four cases: machine scope, a command that exists, a relative command, and a quoted
        // missing file with an argument.
        ProgramRecord machine = desktop("Machine Tool", uninstaller::SCOPE_MACHINE);
        ProgramRecord present = desktop("Present Tool");
        present.command = "\"" + path_to_utf8(existing) + "\"";
        present.location = path_to_utf8(b.f.data / "Gone");
        ProgramRecord relative = desktop("Relative Tool");
        relative.command = "Gone\\unins000.exe";
        relative.location = path_to_utf8(b.f.data / "Gone");
        ProgramRecord stale = desktop("Stale Tool");
        stale.command = "\"" + gone + "\" /S";
        stale.location = path_to_utf8(b.f.data / "Gone");
        stale.key = "Stale_is1";
        // The stale entry's key under UNINSTALL in the user hive, with five values of three types
        // that the backup must reproduce.
        const std::string key = std::string(uninstaller::UNINSTALL) + "\\Stale_is1";
        b.registry.set(RegistryHive::current_user, key, "DisplayName", RegistryValue::string(stale.name));
        b.registry.set(RegistryHive::current_user, key, "UninstallString", RegistryValue::string(stale.command));
        b.registry.set(RegistryHive::current_user, key, "InstallLocation", RegistryValue::string(stale.location));
        b.registry.set(RegistryHive::current_user, key, "NoModify", RegistryValue::dword(1));
        b.registry.set(RegistryHive::current_user, key, "Blob", RegistryValue::binary({1, 2}));
        b.load({machine, present, relative, stale});
        UninstallerPanel& p = b.panel();
        // Rows 0 to 2 are each refused with an info dialog and their own text; only the stale row
        // goes further.
        const std::pair<int, const char*> refusals[] = {
            {0, uninstaller::STALE_USER_ONLY}, {1, uninstaller::STALE_NOT_SHOWN}, {2, uninstaller::STALE_NOT_SHOWN}};
        for (const auto& [row, text] : refusals) {
            b.select(row);
            p.stale_entry();
            QCOMPARE(b.dialogs.shown.back().kind, QString("info"));
            QCOMPARE(b.dialogs.shown.back().title, q("Entrée invalide"));
            QCOMPARE(b.last_text(), q(text));
        }
        // A key that gained a subkey is refused before anything is written.
        b.registry.set(RegistryHive::current_user, key + "\\Sub", "x", RegistryValue::dword(1));
        b.select(3);
        b.dialogs.yes_no_answers = {true};
        p.stale_entry();
        QCOMPARE(b.shown("yes_no", q("Retirer une entrée invalide")), 1);
        QCOMPARE(b.shown("error", q("Retrait impossible")), 1);
        QCOMPARE(b.last_text(), q(uninstaller::STALE_HAS_SUBKEYS));
        const fs::path backups = b.f.services().app_data_dir / "uninstall-backups";
        QVERIFY(!fs::exists(backups) || fs::is_empty(backups));
        // The subkey is deleted again, so the same key can now be removed.
        QVERIFY(b.registry.delete_key(RegistryHive::current_user, key + "\\Sub", RegistryView::own));
        // Accepted: backed up, removed, listed again.
        const int before = b.programs.inventories();
        b.dialogs.yes_no_answers = {true};
        p.stale_entry();
        // After the accepted removal the key cannot be opened in the 64-bit view.
        QVERIFY(!b.registry.open_key(RegistryHive::current_user, key, RegistryView::view_64));
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(backups)) files.push_back(e.path());
        QCOMPARE(files.size(), std::size_t(1));
        // The single backup file parses back to the key, the record's view 256, and all five
        // values in the order they were written, the binary one last.
        const auto backup = uninstaller::parse_entry_backup(read_text(files[0]));
        QVERIFY(backup);
        QCOMPARE(QString::fromStdString(backup->key), QString::fromStdString(key));
        QCOMPARE(backup->view, 256u);
        QCOMPARE(backup->values.size(), std::size_t(5));
        QCOMPARE(backup->values[4].value, RegistryValue::binary({1, 2}));
        // Removing the entry starts a new inventory, counted once it has finished.
        QTRY_VERIFY(!p.busy);
        QCOMPARE(b.programs.inventories(), before + 1);
    }

    void changes_are_windows_only_elsewhere() {
        Bench b;
        // Set before make(), so the panel answers from the start as if not on Windows.
        b.programs.manages = false;
        b.make();
        b.load({desktop("Alpha")});
        UninstallerPanel& p = b.panel();
        b.select(0);
        p.remove();
        p.stale_entry();
        p.open_windows_settings();
        // Each of the three actions shows only the Windows-only info; nothing is uninstalled and
        // nothing goes to the shell.
        QCOMPARE(b.dialogs.shown.size(), std::size_t(3));
        for (const auto& shown : b.dialogs.shown) {
            QCOMPARE(shown.kind, QString("info"));
            QCOMPARE(shown.text, q("Disponible uniquement sous Windows."));
        }
        QVERIFY(b.programs.uninstalls().empty());
        QVERIFY(b.shell.requests().empty());
        // With programs managed, the settings page is opened through the shell and no dialog is
        // added.
        b.programs.manages = true;
        p.open_windows_settings();
        QCOMPARE(b.shell.requests().size(), std::size_t(1));
        QCOMPARE(b.shell.requests()[0].file, std::string("ms-settings:appsfeatures"));
        QCOMPARE(b.dialogs.shown.size(), std::size_t(3));
        // A shell that fails says so.
        b.shell.fail("ms-settings:appsfeatures", ShellOpenError{ShellOpenError::Code::failed, 2, "Introuvable."});
        p.open_windows_settings();
        QCOMPARE(b.dialogs.shown.size(), std::size_t(4));
        QCOMPARE(b.dialogs.shown.back().kind, QString("error"));
        QCOMPARE(b.dialogs.shown.back().text, q("Introuvable."));
    }

    void rows_and_a_running_job_survive_a_rebuild() {
        Bench b;
        b.make();
        b.load({desktop("Alpha"), desktop("Beta")});
        UninstallerPanel& p = b.panel();
        b.select(1);
        // The third program is only returned by the held inventory that the refresh starts.
        b.programs.set({desktop("Alpha"), desktop("Beta"), desktop("Gamma")});
        b.programs.set_hold(true);
        p.refresh();
        // QPointer becomes null when the old table is deleted, proving that switch_theme built a
        // new one.
        QPointer<QTreeWidget> old_table = p.table;
        b.app->switch_theme();
        QVERIFY(old_table.isNull());
        QVERIFY(p.table);
        // The rebuilt page keeps its two rows, the busy status, the selection and the disabled
        // button.
        QCOMPARE(p.table->topLevelItemCount(), 2);
        QCOMPARE(b.status(), q("Lecture des programmes installés…"));
        QCOMPARE(p.selection_label->text(), q("Beta"));
        QVERIFY(!b.uninstall_enabled());
        b.programs.set_hold(false);
        // When the held job ends, the new table shows three rows and Beta, found again by record,
        // is still selected.
        QTRY_COMPARE(b.status(), q("3 applications détectées."));
        QCOMPARE(p.table->topLevelItemCount(), 3);
        QCOMPARE(p.selected_record()->name, std::string("Beta"));
        QVERIFY(b.uninstall_enabled());
    }

    void the_information_window_shows_and_copies_a_record() {
        Bench b;
        b.make();
        ProgramRecord appx;
        appx.name = "Maker Game";
        appx.kind = uninstaller::KIND_APPX;
        appx.scope = uninstaller::SCOPE_STORE;
        // A Store record; the window must show its type and package identifier.
        appx.package = "Maker.Game_1.0_x64__abc";
        b.load({desktop("Alpha"), appx});
        UninstallerPanel& p = b.panel();
        b.select(1);
        // The keyboard's menu uses the selected row.
        QMenu* menu = p.information_menu(QPoint(), true, false);
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), q("Informations sur le logiciel…"));
        // Triggering it opens the window, which the panel keeps in information_window.
        menu->actions()[0]->trigger();
        delete menu;
        SoftwareInfoWindow* w = p.information_window;
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), q("Informations sur le logiciel"));
        QCOMPARE(w->heading->text(), q("Maker Game"));
        QVERIFY(w->body->toPlainText().contains(q("Type : Microsoft Store")));
        QVERIFY(w->body->toPlainText().contains(q("Identifiant du paquet : Maker.Game_1.0_x64__abc")));
        QCOMPARE(w->size(), QSize(650, 460));
        // A picture to look at, beside the kit's.
        QDir shots(QCoreApplication::applicationDirPath());
        shots.mkpath("kit-screenshots");
        QVERIFY(w->grab().save(shots.filePath("kit-screenshots/uninstaller_information.png")));
        // The copied text must equal information_clipboard_text for the same record.
        w->copy_information();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QString::fromStdString(uninstaller::information_clipboard_text(appx)));
        // Escape closes the window, and the panel's pointer to it becomes null.
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!p.information_window);
        // Without a row there is no menu.
        p.table->clearSelection();
        QCOMPARE(p.information_menu(QPoint(), true, false), nullptr);
    }

    void the_window_placement_is_fitted_and_only_the_normal_one_kept() {
        Bench b;
        b.make();
        b.load({desktop("Alpha")});
        UninstallerPanel& p = b.panel();
        const fs::path file = b.f.services().app_data_dir / "software-info-placement.json";
        // A stored 300 x 200 size is raised to 500 x 380, and the position is kept.
        write_text(file, R"({"width": 300, "height": 200, "x": 40, "y": 50})");
        SoftwareInfoWindow* small = p.show_information(p.rows[0]);
        QCOMPARE(small->size(), QSize(500, 380));
        QCOMPARE(small->pos(), QPoint(40, 50));
        small->close();
        QTRY_VERIFY(!p.information_window);
        // An x of 5000 is pulled back to 1920 - 700 = 1220, so the right edge ends at 1920; the
        // size is kept.
        write_text(file, R"({"width": 700, "height": 500, "x": 5000, "y": 20})");
        SoftwareInfoWindow* w = p.show_information(p.rows[0]);
        QCOMPARE(w->size(), QSize(700, 500));
        QCOMPARE(w->pos(), QPoint(1920 - 700, 20));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The move is recorded with the size. Maximising afterwards leaves that record unchanged,
        // and closing writes it to the file as compact JSON.
        w->move(100, 120);
        QTRY_VERIFY(w->recorded());
        QCOMPARE(*w->recorded(), (uninstaller::WindowGeometry{700, 500, 100, 120}));
        w->showMaximized();
        QTRY_VERIFY(w->windowState() & Qt::WindowMaximized);
        QTest::qWait(50);
        QCOMPARE(*w->recorded(), (uninstaller::WindowGeometry{700, 500, 100, 120}));
        w->close();
        QTRY_VERIFY(!p.information_window);
        QCOMPARE(QString::fromStdString(read_text(file)), QString(R"({"width":700,"height":500,"x":100,"y":120})"));
    }

    void quitting_during_a_job_never_hangs() {
        Bench b;
        b.make();
        b.load({desktop("Alpha")});
        // The refresh waits in the held inventory. Destroying the app must cancel it; the fake
        // sees the cancel within 5 ms, throws LaunchCancelled, and the reset finishes well under
        // the 10 s bound.
        b.programs.set_hold(true);
        b.panel().refresh();
        QVERIFY(b.panel().busy);
        const auto start = std::chrono::steady_clock::now();
        b.app.reset();
        QVERIFY(std::chrono::steady_clock::now() - start < std::chrono::seconds(10));
    }

    void the_toolkit_codec_reads_image_files() {
        velmora::testing::TempDir dir;
        QImage wide(256, 128, QImage::Format_ARGB32);
        wide.fill(QColor(0, 128, 255, 255));
        QVERIFY(wide.save(QString::fromStdString(path_to_utf8(dir / "wide.png")), "PNG"));
        QImage small(16, 16, QImage::Format_ARGB32);
        small.fill(QColor(10, 200, 10, 255));
        QVERIFY(small.save(QString::fromStdString(path_to_utf8(dir / "small.ico")), "ICO"));
        QVERIFY(small.save(QString::fromStdString(path_to_utf8(dir / "photo.jpeg")), "JPEG"));
        QtImageCodec codec;
        uninstaller::ProgramIcons icons(&codec, nullptr);
        // Returns an empty image when there are no bytes, so a size comparison fails visibly.
        auto decoded = [](const std::optional<std::vector<std::uint8_t>>& png) {
            QImage image;
            if (png) image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
            return image;
        };
        // A 256 x 128 PNG is shrunk to 24 x 12, keeping its proportions and its colour.
        const QImage shrunk = decoded(icons.icon_png(path_to_utf8(dir / "wide.png")));
        QCOMPARE(shrunk.size(), QSize(24, 12));
        QCOMPARE(shrunk.pixelColor(5, 5), QColor(0, 128, 255, 255));
        // A 16 x 16 ICO keeps its size; it is not enlarged.
        QCOMPARE(decoded(icons.icon_png(path_to_utf8(dir / "small.ico"))).size(), QSize(16, 16));
        // ".jpeg" is not an image route: it goes to the (absent) native extraction.
        QVERIFY(!icons.icon_png(path_to_utf8(dir / "photo.jpeg")));
        // Read directly as an image file, the JPEG still decodes.
        QVERIFY(icons.image_file_png(dir / "photo.jpeg"));
    }
};

int main(int argc, char** argv) {
    // Set before the application object is created, so the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VelmoraApplication app(argc, argv);
    UninstallerPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_uninstaller_panel.moc"
