// The startup manager window over a registry in memory and the real XDG
// autostart folders, placed in temporary folders by the fake environment.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTest>

#include "app_fixture.h"
#include "core/registry/memory_registry.h"
#include "core/tools/startup_items.h"
#include "core/tools/tool_kit.h"
#include "os/startup_folders_factory.h"
#include "ui/pages/advanced_tools.h"
#include "ui/shell/application.h"
#include "ui/tools/startup_manager.h"
#include "ui/tools/tool_button.h"
#include "ui/tools/tool_tree.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::AppFixture;
using velmora::testing::read_text;
using velmora::testing::TempDir;
using velmora::testing::write_text;

namespace {

// Four startup entries are seeded: Run values in the user hive and the 64-bit machine view, and
// one desktop file each in the user and the system autostart folders; the tests expect them in the
// order Syncer, Audio, notes, agent.
struct Manager {
    AppFixture fixture;
    // Declared before folders and app, so the temporary folders are destroyed after everything
    // that uses them.
    TempDir config_home, config_dir;
    MemoryRegistry registry;
    std::unique_ptr<StartupFolders> folders;
    std::unique_ptr<ui::HalvexApp> app;
    ui::StartupManager* manager = nullptr;

    Manager() {
        // Both variables must be set before make_startup_folders reads the environment below.
        fixture.environment.vars["XDG_CONFIG_HOME"] = path_to_utf8(config_home.path());
        fixture.environment.vars["XDG_CONFIG_DIRS"] = path_to_utf8(config_dir.path());
        folders = os::make_startup_folders(fixture.environment);
        registry.set(RegistryHive::current_user, RUN_KEY, "Syncer", RegistryValue::string("C:\\syncer.exe --tray"));
        // Written to the 64-bit view; the administrator test reads it back through the same view.
        registry.set(RegistryHive::local_machine, RUN_KEY, "Audio", RegistryValue::string("C:\\audio.exe"),
                     RegistryView::view_64);
        write_text(user() / "notes.desktop", "[Desktop Entry]\nExec=notes\n");
        // The folder under XDG_CONFIG_DIRS is the system one, shown with the all-users scope in
        // the table.
        write_text(config_dir / "autostart" / "agent.desktop", "[Desktop Entry]\nExec=agent\n");
        ui::AppServices services = fixture.services();
        services.registry = &registry;
        services.startup_folders = folders.get();
        app = std::make_unique<ui::HalvexApp>(services);
        app->show();
    }
    std::filesystem::path user() const { return config_home.path() / "autostart"; }
    void open() { manager = ui::open_startup_manager(*app); }
    // ids.at throws std::out_of_range for an index beyond the table.
    QStringList row(int index) {
        const auto ids = manager->tree->get_children();
        return manager->tree->values(ids.at(static_cast<std::size_t>(index)));
    }
    // Column 1 holds the name; the first row whose name matches wins, and -1 means no row has it.
    int index_of(const QString& name) {
        const auto ids = manager->tree->get_children();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (manager->tree->values(ids[i]).value(1) == name) return static_cast<int>(i);
        }
        return -1;
    }
    // A failed QVERIFY records the failure and returns from select only, not from the calling
    // test.
    void select(const QString& name) {
        const int index = index_of(name);
        QVERIFY2(index >= 0, qPrintable(name));
        manager->tree->setCurrentItem(manager->tree->topLevelItem(index));
    }
    // Also matches the item's source, for when a live Run value and a stored disabled entry share
    // a name; QFAIL likewise returns only from this helper.
    void select_item(const std::string& name, const std::string& source) {
        const auto ids = manager->tree->get_children();
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const StartupItem* item = manager->item_of(ids[i]);
            if (item && item->name == name && item->source == source) {
                manager->tree->setCurrentItem(manager->tree->topLevelItem(static_cast<int>(i)));
                return;
            }
        }
        QFAIL(qPrintable(QString::fromStdString("no " + source + " item " + name)));
    }
    QString selected_name() {
        const auto selected = manager->tree->selection();
        // An empty QString when nothing is selected; otherwise the name of the first selected row.
        return selected.empty() ? QString() : manager->tree->values(selected.front()).value(1);
    }
    // Every dialog box the window asked for, in order; empty means none was shown.
    const std::vector<velmora::testing::ScriptedDialogs::Shown>& shown() { return fixture.dialogs.shown; }
};

}  // namespace

class StartupManagerTest : public QObject {
    Q_OBJECT
private slots:
    void window_table_and_status();
    void disable_and_enable_a_run_value();
    void desktop_files_switch_by_rename_and_never_overwrite();
    void all_users_entries_need_administrator_rights();
    void nothing_selected_does_nothing_and_refresh_rereads();
    void opened_from_its_card();
};

void StartupManagerTest::window_table_and_status() {
    Manager m;
    m.open();
    QVERIFY(m.manager->window);
    QCOMPARE(m.manager->window->windowTitle(), QString("Velmora — Applications au démarrage"));
    QVERIFY(!m.manager->window->findChildren<QLabel*>().isEmpty());
    ui::ToolTree* tree = m.manager->tree;
    QStringList headings;
    for (int i = 0; i < tree->columnCount(); ++i) headings << tree->headerItem()->text(i);
    QCOMPARE(headings, QStringList({"État", "Logiciel", "Portée", "Commande"}));
    // Only the first three widths are fixed; the command column is not checked.
    QCOMPARE(tree->columnWidth(0), 85);
    QCOMPARE(tree->columnWidth(1), 180);
    QCOMPARE(tree->columnWidth(2), 140);

    // Two registry values plus two desktop files.
    QCOMPARE(tree->get_children().size(), std::size_t(4));
    QCOMPARE(m.row(0), QStringList({"Activé", "Syncer", "Utilisateur", "C:\\syncer.exe --tray"}));
    QCOMPARE(m.row(1), QStringList({"Activé", "Audio", "Tous les utilisateurs", "C:\\audio.exe"}));
    // A desktop entry shows its file name without the .desktop suffix, and its full path as the
    // command.
    QCOMPARE(m.row(2), QStringList({"Activé", "notes", "Utilisateur",
                                    QString::fromStdString(path_to_utf8(m.user() / "notes.desktop"))}));
    QCOMPARE(m.row(3).value(2), QString("Tous les utilisateurs"));
    QCOMPARE(m.manager->status->text(),
             QString("4 élément(s) détecté(s). Les entrées système restent en lecture seule."));

    QCOMPARE(m.manager->enable_button->text, QString("Activer"));
    QCOMPARE(m.manager->enable_button->color, std::string(GREEN));
    QCOMPARE(m.manager->disable_button->color, std::string(RED));
    QCOMPARE(m.manager->refresh_button->text, QString("Actualiser"));
    QCOMPARE(m.manager->refresh_button->color, std::string("#475569"));
    // Left to right, 8 px apart, under the table.
    QTest::qWait(30);
    const QRect enable = m.manager->enable_button->geometry(), disable = m.manager->disable_button->geometry();
    // QRect::right() is left + width − 1, so with enable at x 10 and width 100 (right 109) and
    // disable at x 118, the gap is 118 − 109 − 1 = 8.
    QCOMPARE(disable.left() - enable.right() - 1, S1);
    QVERIFY(enable.top() >= tree->geometry().bottom() + S2);
}

void StartupManagerTest::disable_and_enable_a_run_value() {
    Manager m;
    m.open();
    m.select("Syncer");
    m.manager->disable_button->click();
    // A successful change shows no dialog box.
    QVERIFY(m.shown().empty());
    QVERIFY(!read_registry_value(m.registry, RegistryHive::current_user, RUN_KEY, "Syncer", RegistryView::own));
    const int index = m.index_of("Syncer");
    QVERIFY(index >= 0);
    QCOMPARE(m.row(index), QStringList({"Désactivé", "Syncer", "Utilisateur", "C:\\syncer.exe --tray"}));
    QCOMPARE(m.selected_name(), QString("Syncer"));  // still selected under its new state

    m.manager->enable_button->click();
    QVERIFY(m.shown().empty());
    auto back = read_registry_value(m.registry, RegistryHive::current_user, RUN_KEY, "Syncer", RegistryView::own);
    QVERIFY(back);
    QCOMPARE(*back, RegistryValue::string("C:\\syncer.exe --tray"));
    // Enabling also removes the entry from the disabled store.
    QVERIFY(!read_registry_value(m.registry, RegistryHive::current_user, DISABLED_STARTUP_KEY, "Syncer",
                                 RegistryView::own));
    QCOMPARE(m.row(0).value(0), QString("Activé"));

    // Disabled again, and meanwhile another command registered under the name:
    // disabling the stored entry reports the missing value and leaves that one alone.
    m.select("Syncer");
    m.manager->disable_button->click();
    // A new Run value under the same name, written behind the manager's back; refresh then lists
    // both it and the stored disabled entry.
    m.registry.set(RegistryHive::current_user, RUN_KEY, "Syncer", RegistryValue::string("C:\\other.exe"));
    m.manager->refresh();
    // Two Syncer rows now exist, so the disabled one is chosen by its source.
    m.select_item("Syncer", "disabled_registry");
    m.manager->disable_button->click();
    QCOMPARE(m.shown().size(), std::size_t(1));
    QCOMPARE(m.shown()[0].kind, QString("error"));
    QCOMPARE(m.shown()[0].title, QString("Applications au démarrage"));
    auto live = read_registry_value(m.registry, RegistryHive::current_user, RUN_KEY, "Syncer", RegistryView::own);
    QVERIFY(live);
    // Only one error box is expected, and the newer registration keeps its command.
    QCOMPARE(*live, RegistryValue::string("C:\\other.exe"));  // another registration: untouched
}

void StartupManagerTest::desktop_files_switch_by_rename_and_never_overwrite() {
    Manager m;
    m.open();
    m.select("notes");
    m.manager->disable_button->click();
    QVERIFY(m.shown().empty());
    // Disabling renames the file with a .disabled suffix rather than deleting it.
    QVERIFY(std::filesystem::exists(m.user() / "notes.desktop.disabled"));
    QVERIFY(!std::filesystem::exists(m.user() / "notes.desktop"));
    // After the rename the row's name keeps .desktop, since only the final suffix is dropped.
    const int index = m.index_of("notes.desktop");
    QVERIFY(index >= 0);
    QCOMPARE(m.row(index).value(0), QString("Désactivé"));
    QCOMPARE(m.selected_name(), QString("notes.desktop"));

    // Enabling renames it back, and the row is listed as notes again.
    m.manager->enable_button->click();
    QVERIFY(std::filesystem::exists(m.user() / "notes.desktop"));
    QVERIFY(m.index_of("notes") >= 0);

    // An existing target: the error box, and both files stay as they were.
    write_text(m.user() / "notes.desktop.disabled", "older");
    m.manager->refresh();
    m.select("notes");
    m.manager->disable_button->click();
    QCOMPARE(m.shown().size(), std::size_t(1));
    QCOMPARE(m.shown()[0].kind, QString("error"));
    QCOMPARE(m.shown()[0].title, QString("Applications au démarrage"));
    // The error text names the file that blocks the rename.
    QVERIFY(m.shown()[0].text.contains("notes.desktop.disabled"));
    QCOMPARE(read_text(m.user() / "notes.desktop"), std::string("[Desktop Entry]\nExec=notes\n"));
    QCOMPARE(read_text(m.user() / "notes.desktop.disabled"), std::string("older"));
}

void StartupManagerTest::all_users_entries_need_administrator_rights() {
    Manager m;
    m.open();
    for (const QString& name : {QString("Audio"), QString("agent")}) {
        for (ui::ToolButton* button : {m.manager->enable_button, m.manager->disable_button}) {
            // Cleared so that each click is checked against its own box.
            m.fixture.dialogs.shown.clear();
            m.select(name);
            button->click();
            QCOMPARE(m.shown().size(), std::size_t(1));
            QCOMPARE(m.shown()[0].kind, QString("info"));
            QCOMPARE(m.shown()[0].title, QString("Applications au démarrage"));
            QCOMPARE(m.shown()[0].text, QString("Cette entrée système nécessite les droits administrateur."));
        }
    }
    // After all four clicks, the system file and the machine value both remain.
    QVERIFY(std::filesystem::exists(m.config_dir / "autostart" / "agent.desktop"));
    QVERIFY(read_registry_value(m.registry, RegistryHive::local_machine, RUN_KEY, "Audio", RegistryView::view_64));
}

void StartupManagerTest::nothing_selected_does_nothing_and_refresh_rereads() {
    Manager m;
    m.open();
    m.manager->tree->clearSelection();
    m.manager->disable_button->click();
    QVERIFY(m.shown().empty());
    QVERIFY(read_registry_value(m.registry, RegistryHive::current_user, RUN_KEY, "Syncer", RegistryView::own));

    // Written after the table was filled, so it must not appear until a refresh.
    write_text(m.user() / "later.desktop", "[Desktop Entry]\n");
    QCOMPARE(m.index_of("later"), -1);
    m.manager->refresh_button->click();
    QVERIFY(m.index_of("later") >= 0);
    // The count includes the new file.
    QCOMPARE(m.manager->status->text(),
             QString("5 élément(s) détecté(s). Les entrées système restent en lecture seule."));
}

void StartupManagerTest::opened_from_its_card() {
    Manager m;
    auto& page = velmora::testing::page_of<ui::AdvancedTools>(*m.app, "avances");
    page.launch_tool("Applications au démarrage", "__startup_manager__");
    // Found by its object name as a child of the main window, without showing the page first.
    auto* manager = m.app->findChild<ui::StartupManager*>("startup_manager");
    QVERIFY(manager);
    QCOMPARE(manager->tree->get_children().size(), std::size_t(4));
}

int main(int argc, char** argv) {
    // Set before the application object is built, because Qt chooses its platform plugin when the
    // application is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    StartupManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup_manager.moc"
