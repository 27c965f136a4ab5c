// The advanced tools page: the fourteen cards and how each starts its tool, the
// context-menu card (state, hover, press, switch, Explorer restart), and what
// the page does where there is no Windows.
#include <QApplication>
#include <QTest>

#include <algorithm>

#include "app_fixture.h"
#include "core/app/palette.h"
#include "core/registry/memory_registry.h"
#include "core/tools/advanced_tools.h"
#include "core/tools/context_menu.h"
#include "testing/fake_shell_open.h"
#include "ui/draw/kit.h"
#include "ui/pages/advanced_tools.h"
#include "ui/shell/application.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::AppFixture;
using velmora::testing::FakeShellOpen;

namespace {

// Text of the first item carrying the tag, or an empty string when no item has it.
QString tagged_text(ui::Canvas* c, const char* tag) {
    auto ids = c->find_withtag(tag);
    return ids.empty() ? QString() : c->text_option(ids.front(), "text");
}
// Fill of the first item carrying the tag, or an empty string when none does.
QString tagged_fill(ui::Canvas* c, const char* tag) {
    auto ids = c->find_withtag(tag);
    return ids.empty() ? QString() : c->text_option(ids.front(), "fill");
}

// A window on fakes with the advanced tools page shown: a registry in memory
// and a shell that records what it is asked to open.
struct Tools {
    // Members are built in declaration order, so the fixture, registry and shell exist before the
    // window that points at them, and the window, declared last, is destroyed first.
    AppFixture fixture;
    MemoryRegistry registry;
    FakeShellOpen shell;
    std::unique_ptr<ui::HalvexApp> app;

    // windows false makes the shell report a system without Windows; config, when given, is
    // written as config.json in the app data folder before the window reads it, e.g.
    // {"language":"en"}.
    explicit Tools(bool windows = true, const char* config = nullptr) {
        shell.windows = windows;
        // services() is called here only for its app data path; a second call builds the services
        // the window uses.
        if (config) velmora::testing::write_text(fixture.services().app_data_dir / "config.json", config);
        ui::AppServices services = fixture.services();
        services.registry = &registry;
        services.shell_open = &shell;
        app = std::make_unique<ui::HalvexApp>(services);
        // Must follow the window's creation, since it replaces the page's clock.
        instant_waits();
        app->resize(1280, 800);
        app->show();
        app->show_page("avances");
        // A short wait lets the shown page lay out before the tests read geometry.
        QTest::qWait(30);
    }
    ui::AdvancedTools& page() { return velmora::testing::page_of<ui::AdvancedTools>(*app, "avances"); }
    ui::Canvas* card() { return page().context_canvas; }
    // A clock that moves only when the restart sleeps.
    void instant_waits() {
        // One counter shared by both lambdas: the wait adds its seconds instead of sleeping, so a
        // restart that waits 2 seconds returns at once with the clock at 2.
        auto clock = std::make_shared<double>(0);
        page().waiting = {[clock] { return *clock; }, [clock](double s) { *clock += s; }};
    }
    // Midpoint of the named button's last drawn bounds; an unknown key or a button without bounds
    // throws, failing the test.
    QPointF centre(const std::string& key) {
        for (const auto& [name, bounds] : page().context_buttons) {
            if (name == key && bounds) return {(bounds->x1 + bounds->x2) / 2, (bounds->y1 + bounds->y2) / 2};
        }
        throw std::logic_error("no button " + key);
    }
    // Calls the press handler directly at the button's centre, with no mouse event.
    void press(const std::string& key) { page().handle_context_press(centre(key)); }
    const std::vector<velmora::testing::ScriptedDialogs::Shown>& shown() { return fixture.dialogs.shown; }
    // at throws on an index past the rows; data() is null once the row is deleted.
    ui::ToolRow* row(std::size_t index) { return page().tool_rows.at(index).data(); }
};

}  // namespace

class AdvancedToolsTest : public QObject {
    Q_OBJECT
private slots:
    void fourteen_cards_in_two_columns_and_the_switch_card();
    void english_titles();
    void switch_card_follows_the_registry();
    void enable_then_decline_the_restart();
    void disable_without_keys_succeeds();
    void class_key_with_other_subkeys_shows_the_error();
    void restart_ends_and_starts_explorer_through_fakes();
    void narrow_canvas_is_drawn_as_620();
    void hover_cursor_press_and_keyboard();
    void steady_redraw_changes_no_item();
    void cards_start_programs_through_the_fakes();
    void failed_start_shows_the_reason();
    void own_windows_open_by_command_in_any_case();
    void linux_cards_and_switch_start_nothing();
};

// Fourteen rows of height 58; odd indices form the right column, level with their left neighbour,
// further right and within one pixel of its width, and each pair sits below the pair two indices
// before.
void AdvancedToolsTest::fourteen_cards_in_two_columns_and_the_switch_card() {
    Tools tools;
    ui::AdvancedTools& page = tools.page();
    QCOMPARE(page.tool_rows.size(), std::size_t(14));
    for (std::size_t i = 0; i < 14; ++i) {
        ui::ToolRow* row = tools.row(i);
        QVERIFY(row);
        QVERIFY(row->isVisible());
        QCOMPARE(row->height(), 58);
        QCOMPARE(row->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!row->find_text(QString::fromStdString(tool_title(TOOLS[i], "fr"))).empty());
        QVERIFY(!row->find_text(TOOLS[i].tag).empty());
        if (i % 2 == 1) {
            ui::ToolRow* left = tools.row(i - 1);
            QCOMPARE(row->y(), left->y());
            QVERIFY(row->x() > left->x() + left->width());
            QVERIFY(std::abs(row->width() - left->width()) <= 1);  // equally wide columns
        }
        if (i >= 2) QVERIFY(row->y() > tools.row(i - 2)->y());
    }
    // Cards without a brand icon show their initials.
    QVERIFY(!tools.row(0)->find_text("GD").empty());

    ui::Canvas* card = tools.card();
    QVERIFY(card);
    QCOMPARE(card->height(), 120);
    // Row 13's top plus its 58 pixels of height plus a 10-pixel gap.
    QVERIFY(card->y() >= tools.row(13)->y() + 58 + 10);
    QCOMPARE(tagged_text(card, "status"), QString("Menu Windows 11 moderne"));
    QVERIFY(!card->find_text("Menu clic droit classique Windows 11").empty());
    QVERIFY(!card->find_text("Activer").empty());
    QVERIFY(!card->find_text("Désactiver").empty());
    QVERIFY(!card->find_text("Redémarrer Explorer").empty());
}

void AdvancedToolsTest::english_titles() {
    // The config file switches the language before the page is built, so cards and switch card
    // show English.
    Tools tools(true, R"({"language":"en"})");
    QVERIFY(!tools.row(0)->find_text("Device Manager").empty());
    QVERIFY(!tools.row(8)->find_text("PDF tools").empty());
    QVERIFY(!tools.row(0)->find_text("Open").empty());
    QCOMPARE(tagged_text(tools.card(), "status"), QString("Modern Windows 11 menu"));
    QVERIFY(!tools.card()->find_text("Restart Explorer").empty());
}

void AdvancedToolsTest::switch_card_follows_the_registry() {
    Tools tools;
    const Colors& colors = tools.app->COLORS;
    QCOMPARE(tagged_fill(tools.card(), "status"), QString::fromStdString(colors["accent"]));
    QCOMPARE(tagged_text(tools.card(), "detail"), QString("Active le menu contextuel complet de Windows 11"));

    // Another program's empty server key: the classic menu is on.
    QVERIFY(tools.registry.create_key(RegistryHive::current_user, CLASSIC_CONTEXT_MENU_INPROC_KEY, RegistryView::own));
    // The card is redrawn by hand so it reads the key just created.
    tools.page().draw_context_menu_card();
    QCOMPARE(tagged_text(tools.card(), "status"), QString("Menu classique activé"));
    QCOMPARE(tagged_fill(tools.card(), "status"), QString::fromStdString(colors["good"]));
    QCOMPARE(tagged_text(tools.card(), "detail"), QString("Clic droit complet sans « Afficher plus d’options »"));
}

void AdvancedToolsTest::enable_then_decline_the_restart() {
    Tools tools;
    // One scripted "no" declines the restart, so neither the launcher nor the shell may be called.
    tools.fixture.dialogs.yes_no_answers = {false};
    tools.press("enable");
    QVERIFY(is_classic_context_menu_enabled(tools.registry));
    QCOMPARE(tagged_text(tools.card(), "status"), QString("Menu classique activé"));
    QCOMPARE(tagged_fill(tools.card(), "status"), QString::fromStdString(tools.app->COLORS["good"]));
    QCOMPARE(tools.shown().size(), std::size_t(1));
    QCOMPARE(tools.shown()[0].kind, QString("yes_no"));
    QCOMPARE(tools.shown()[0].title, QString("Velmora"));
    QCOMPARE(tools.shown()[0].text,
             QString("Menu clic droit classique activé.\n\nRedémarrer Explorer maintenant pour appliquer ?"));
    // Gives any queued restart work time to run before checking that nothing started.
    QTest::qWait(50);
    QCOMPARE(tools.fixture.launcher.call_count(), std::size_t(0));
    QVERIFY(tools.shell.requests().empty());
}

// Disabling with no keys present still counts as success: the restart question, no error.
void AdvancedToolsTest::disable_without_keys_succeeds() {
    Tools tools;
    tools.press("disable");
    QCOMPARE(tools.shown().size(), std::size_t(1));
    QCOMPARE(tools.shown()[0].kind, QString("yes_no"));
    QCOMPARE(tools.shown()[0].text,
             QString("Menu Windows 11 moderne réactivé.\n\nRedémarrer Explorer maintenant pour appliquer ?"));
    QCOMPARE(tagged_text(tools.card(), "status"), QString("Menu Windows 11 moderne"));
}

void AdvancedToolsTest::class_key_with_other_subkeys_shows_the_error() {
    Tools tools;
    // A falsy result means the write succeeded; the extra "Other" subkey then makes removing the
    // class key fail during disable.
    QVERIFY(!write_classic_context_menu(tools.registry, true));
    QVERIFY(tools.registry.create_key(RegistryHive::current_user, std::string(CLASSIC_CONTEXT_MENU_KEY) + "\\Other",
                                      RegistryView::own));
    tools.page().draw_context_menu_card();
    tools.press("disable");
    QCOMPARE(tools.shown().size(), std::size_t(1));
    QCOMPARE(tools.shown()[0].kind, QString("error"));
    QVERIFY2(tools.shown()[0].text.startsWith("Impossible de modifier le menu contextuel.\n\n"),
             qPrintable(tools.shown()[0].text));
    QVERIFY(tools.shown()[0].text.size() > QString("Impossible de modifier le menu contextuel.\n\n").size());
    // The card shows what the registry holds now: the server key went first.
    QCOMPARE(tagged_text(tools.card(), "status"), QString("Menu Windows 11 moderne"));
}

void AdvancedToolsTest::restart_ends_and_starts_explorer_through_fakes() {
    Tools tools;
    // Session 7 goes into the kill and list commands, which is why the expected launcher arguments
    // are built with 7.
    tools.shell.session = 7;
    tools.fixture.dialogs.yes_no_answers = {true};
    tools.press("enable");
    // The restart runs off the GUI thread, so QTRY polls until Explorer is started through the
    // shell.
    QTRY_COMPARE(tools.shell.requests().size(), std::size_t(1));
    QCOMPARE(tools.shell.requests()[0].file, std::string("explorer.exe"));
    const auto calls = tools.fixture.launcher.calls();
    QVERIFY(calls.size() >= 2);
    QCOMPARE(calls[0].args, explorer_kill_command(7));
    QCOMPARE(calls[1].args, explorer_list_command(7));
    QTRY_VERIFY(!tools.page().restart_running);
    QCOMPARE(tools.shown().size(), std::size_t(1));  // the question only, no error

    // The restart button alone, with Explorer failing to start again.
    tools.shell.fail("explorer.exe", {ShellOpenError::Code::failed, 2, "Fichier introuvable."});
    tools.press("restart");
    QTRY_COMPARE(tools.shown().size(), std::size_t(2));
    QCOMPARE(tools.shown()[1].kind, QString("error"));
    QCOMPARE(tools.shown()[1].text, QString("Impossible de redémarrer Explorer.\n\nFichier introuvable."));
}

// The card is narrowed to 500 but laid out as if 620 wide: buttons sit at 620 minus fixed offsets,
// e.g. the first starts at 194 and the third ends at 606.
void AdvancedToolsTest::narrow_canvas_is_drawn_as_620() {
    Tools tools;
    ui::Canvas* card = tools.card();
    card->setMinimumWidth(0);
    card->setMaximumWidth(500);
    card->resize(500, 120);
    tools.page().draw_context_menu_card();
    QCOMPARE(card->width(), 500);
    const auto& buttons = tools.page().context_buttons;
    QCOMPARE(buttons.size(), std::size_t(3));
    QCOMPARE(buttons[0].second->x1, 620.0 - 426);
    QCOMPARE(buttons[1].second->x2, 620.0 - 160);
    QCOMPARE(buttons[2].second->x2, 620.0 - 14);
    QCOMPARE(buttons[2].second->y1, 78.0);
    QCOMPARE(buttons[2].second->y2, 108.0);
    // The detail text wraps at the smallest width, 260.
    const auto detail = card->find_withtag("detail");
    // The detail width is the card width minus 430, with a floor: 620 - 430 = 190 is below 260, so
    // 260 is used.
    QCOMPARE(card->option(detail.front(), "width").to_number(), 260.0);

    // Once the card is really wider, the layout follows it: at 900 the third button ends at 886
    // and the detail wraps at 470.
    card->setMaximumWidth(QWIDGETSIZE_MAX);
    card->resize(900, 120);
    tools.page().draw_context_menu_card();
    QCOMPARE(buttons[2].second->x2, 900.0 - 14);
    QCOMPARE(card->option(card->find_withtag("detail").front(), "width").to_number(), 900.0 - 430);
}

void AdvancedToolsTest::hover_cursor_press_and_keyboard() {
    Tools tools;
    ui::AdvancedTools& page = tools.page();
    ui::Canvas* card = tools.card();
    // context_draws counts redraws: entering a new button redraws once, moving within the same
    // button does not.
    const int before = page.context_draws;
    page.handle_context_motion(tools.centre("restart"));
    QCOMPARE(page.context_hover, std::optional<std::string>("restart"));
    QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(page.context_draws, before + 1);
    page.handle_context_motion(tools.centre("restart") + QPointF(1, 1));
    QCOMPARE(page.context_draws, before + 1);  // the same button: no redraw
    // (5, 5) is outside every button, so hover clears and the cursor returns to the arrow.
    page.handle_context_motion({5, 5});
    QVERIFY(!page.context_hover);
    QCOMPARE(card->cursor().shape(), Qt::ArrowCursor);
    page.handle_context_motion(tools.centre("enable"));
    page.handle_context_leave();
    QVERIFY(!page.context_hover);

    // A press shows the pressed look for a moment; a press beside the buttons does nothing.
    page.handle_context_press({5, 5});
    QVERIFY(!page.context_pressed);
    QVERIFY(tools.shown().empty());
    tools.press("disable");
    // The pressed look is set by the press and cleared later by a timer, so QTRY waits for it.
    QCOMPARE(page.context_pressed, std::optional<std::string>("disable"));
    QTRY_VERIFY(!page.context_pressed);

    // Keyboard: the arrows walk the buttons, Enter presses the one reached.
    tools.fixture.dialogs.shown.clear();
    // From no hover, Right reaches the first button; Right then Left comes back to it.
    page.handle_context_key(Qt::Key_Right);
    QCOMPARE(page.context_hover, std::optional<std::string>("enable"));
    page.handle_context_key(Qt::Key_Right);
    page.handle_context_key(Qt::Key_Left);
    QCOMPARE(page.context_hover, std::optional<std::string>("enable"));
    // Return presses the hovered button, enabling the menu and asking the restart question once;
    // with no scripted answer it is "no".
    page.handle_context_key(Qt::Key_Return);
    QVERIFY(is_classic_context_menu_enabled(tools.registry));
    QCOMPARE(tools.shown().size(), std::size_t(1));

    // The tool cards answer Enter as a click.
    ui::ToolRow* services = tools.row(1);
    services->setFocus();
    QTest::keyClick(services, Qt::Key_Return);
    QTRY_COMPARE(tools.shell.requests().size(), std::size_t(1));
    QCOMPARE(tools.shell.requests()[0].file, std::string("mmc.exe"));
}

void AdvancedToolsTest::steady_redraw_changes_no_item() {
    Tools tools;
    ui::AdvancedTools& page = tools.page();
    ui::Canvas* card = tools.card();
    // With no hover and with hover on "enable", after one settling draw, five more draws must
    // create, delete or reconfigure nothing.
    for (const std::optional<std::string>& hover :
         {std::optional<std::string>{}, std::optional<std::string>("enable")}) {
        page.context_hover = hover;
        page.draw_context_menu_card();
        card->reset_counters();
        for (int i = 0; i < 5; ++i) page.draw_context_menu_card();
        QCOMPARE(card->counters(), ui::CanvasCounters{});
    }
    // A new state reconfigures items and creates none.
    QVERIFY(!write_classic_context_menu(tools.registry, true));
    card->reset_counters();
    page.draw_context_menu_card();
    QVERIFY(card->counters().reconfigurations > 0);
    QCOMPARE(card->counters().creations, 0L);
    QCOMPARE(card->counters().deletions, 0L);
}

void AdvancedToolsTest::cards_start_programs_through_the_fakes() {
    Tools tools;
    // (40, 29) lies inside the 58-high row; PowerShell goes through the launcher via "cmd /c
    // start" with an empty window title, not through the shell.
    QTest::mouseClick(tools.row(3), Qt::LeftButton, {}, QPoint(40, 29));  // PowerShell
    QTRY_COMPARE(tools.fixture.launcher.call_count(), std::size_t(1));
    QCOMPARE(tools.fixture.launcher.calls()[0].args,
             (std::vector<std::string>{"cmd.exe", "/c", "start", "", "powershell.exe", "-NoExit"}));

    QTest::mouseClick(tools.row(1), Qt::LeftButton, {}, QPoint(40, 29));  // Services
    QTest::mouseClick(tools.row(2), Qt::LeftButton, {}, QPoint(40, 29));  // Registre
    QTRY_COMPARE(tools.shell.requests().size(), std::size_t(2));
    // Each start runs on a worker of its own, so the two may reach the shell in either order.
    auto requests = tools.shell.requests();
    std::sort(requests.begin(), requests.end(), [](const auto& a, const auto& b) { return a.file < b.file; });
    QCOMPARE(requests[0].file, std::string("mmc.exe"));
    QCOMPARE(requests[0].arguments, std::vector<std::string>{"services.msc"});
    QCOMPARE(requests[1].file, std::string("regedit.exe"));
    // launches_running counts starts still in flight; at 0 both workers are done, and the launcher
    // still saw only the PowerShell call.
    QTRY_COMPARE(tools.page().launches_running, 0);
    QVERIFY(tools.shown().empty());
    QCOMPARE(tools.fixture.launcher.call_count(), std::size_t(1));
}

void AdvancedToolsTest::failed_start_shows_the_reason() {
    Tools tools;
    // Calls launch_tool directly with title and target; the error reads "Impossible de lancer
    // <title>." followed by the shell's reason.
    tools.shell.fail("mmc.exe", {ShellOpenError::Code::failed, 2, "Le fichier spécifié est introuvable."});
    tools.page().launch_tool("Services", "services.msc");
    QTRY_COMPARE(tools.shown().size(), std::size_t(1));
    QCOMPARE(tools.shown()[0].kind, QString("error"));
    QCOMPARE(tools.shown()[0].title, QString("Velmora"));
    QCOMPARE(tools.shown()[0].text, QString("Impossible de lancer Services.\n\nLe fichier spécifié est introuvable."));
}

void AdvancedToolsTest::own_windows_open_by_command_in_any_case() {
    Tools tools;
    // Titles of the visible top-level widgets named "tool_window".
    auto tool_windows = [] {
        QStringList titles;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->objectName() == "tool_window") titles << w->windowTitle();
        }
        return titles;
    };
    // The three targets are written in different letter cases and each still opens its window.
    tools.page().launch_tool("Applications au démarrage", "__STARTUP_MANAGER__");
    QCOMPARE(tool_windows(), QStringList{"Velmora — Applications au démarrage"});
    tools.page().launch_tool("Windows Update", "__windows_update__");
    QCOMPARE(tool_windows().size(), 2);
    tools.page().launch_tool("Outils PDF", "__Pdf_Tools__");
    QVERIFY2(tool_windows().contains("Velmora — Outils PDF"), qPrintable(tool_windows().join(" | ")));
    QCOMPARE(tool_windows().size(), 3);
    QVERIFY(tools.shown().empty());

    // A tool window not in the table yet: the launch error, nothing opened.
    tools.page().openers.erase("__pdf_tools__");
    tools.page().launch_tool("Outils PDF", "__pdf_tools__");
    QCOMPARE(tools.shown().size(), std::size_t(1));
    QCOMPARE(tools.shown()[0].text,
             QString("Impossible de lancer Outils PDF.\n\nCet outil n’est pas disponible dans cette version."));
    // An opener that fails gives its reason.
    tools.page().openers["__cleanup__"] = [](ui::PageHost&) { throw std::runtime_error("dossier temporaire absent"); };
    tools.page().launch_tool("Nettoyage Windows", "__cleanup__");
    QCOMPARE(tools.shown().back().text,
             QString("Impossible de lancer Nettoyage Windows.\n\ndossier temporaire absent"));
    QCOMPARE(tool_windows().size(), 3);

    // A rebuild closes the tool windows with the rest.
    tools.app->switch_theme();
    QTRY_VERIFY(tool_windows().isEmpty());
}

void AdvancedToolsTest::linux_cards_and_switch_start_nothing() {
    // Without Windows, each of the first seven cards answers a press with one error naming its
    // French title.
    Tools tools(false);
    for (std::size_t i = 0; i < 7; ++i) {
        tools.fixture.dialogs.shown.clear();
        // Calls the row's press handler directly at the click point.
        tools.row(i)->on_press(QPointF(40, 29));
        QCOMPARE(tools.shown().size(), std::size_t(1));
        QCOMPARE(tools.shown()[0].kind, QString("error"));
        QCOMPARE(tools.shown()[0].text, QString::fromStdString("Impossible de lancer " + tool_title(TOOLS[i], "fr") +
                                                               ".\n\nDisponible uniquement sous Windows."));
    }
    QCOMPARE(tagged_text(tools.card(), "status"), QString("Menu Windows 11 moderne"));
    // Every switch-card button answers with an info box and touches nothing.
    for (const char* button : {"enable", "disable", "restart"}) {
        tools.fixture.dialogs.shown.clear();
        tools.press(button);
        QCOMPARE(tools.shown().size(), std::size_t(1));
        QCOMPARE(tools.shown()[0].kind, QString("info"));
        QCOMPARE(tools.shown()[0].text, QString("Disponible uniquement sous Windows."));
    }
    // Lets any stray worker run before checking that nothing was written or started.
    QTest::qWait(50);
    QVERIFY2(!is_classic_context_menu_enabled(tools.registry), "the stand-in registry is not written");
    QCOMPARE(tagged_text(tools.card(), "status"), QString("Menu Windows 11 moderne"));
    QCOMPARE(tools.fixture.launcher.call_count(), std::size_t(0));
    QVERIFY(tools.shell.requests().empty());
}

int main(int argc, char** argv) {
    // The offscreen platform is set before the application exists, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    AdvancedToolsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_advanced_tools.moc"
