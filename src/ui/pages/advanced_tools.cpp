/*
 * Builds the advanced tools page and handles its actions. build() lays out a scroll frame holding
 * a two-column grid of tool rows, one per TOOLS entry, and a drawn card for the classic
 * context-menu switch. That card is wiped and drawn again on each resize, hover change, press and
 * state change, and each drawing records its button bounds in context_buttons for mouse hit tests.
 * The program's own tool windows open directly through the openers map. Program launches and
 * Explorer restarts run on the workers and post their outcome back through the guard, while
 * launches_running and restart_running track them on the UI thread.
 */
#include "ui/pages/advanced_tools.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "core/app/launcher.h"
#include "core/app/palette.h"
#include "core/app/shell_open.h"
#include "core/app/texts.h"
#include "core/registry/registry.h"
#include "core/tools/advanced_tools.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/scroll_frame.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {

constexpr const char* BOX_TITLE = "Velmora";
// The card is never drawn narrower than this; what does not fit is cut.
constexpr double CONTEXT_MIN_WIDTH = 620;
// The card's fixed height; the drawing below uses y values up to 116, inside it.
constexpr int CONTEXT_HEIGHT = 120;
// How long a button stays drawn pressed before the posted timer draws it released again.
constexpr int PRESSED_MS = 130;
// Left-to-right order walked by the arrow keys; the names match the keys used in context_buttons
// and press_context_button.
constexpr std::array<const char*, 3> CONTEXT_BUTTONS = {"enable", "disable", "restart"};

// Return, keypad Enter and Space activate, for the tool rows and the card alike.
bool activation_key(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

}  // namespace

AdvancedTools::AdvancedTools(PageHost& host) : app(host), guard(std::make_unique<QObject>()) {}

// Joined here, so no launch or restart is still running when the page's members start going;
// results they posted are dropped with the guard.
AdvancedTools::~AdvancedTools() {
    workers.join_all();
}

bool AdvancedTools::on_windows() const {
    const ShellOpen* shell = app.app_services().shell_open;
    return shell && shell->is_windows();
}

// Forgets the previous build's widgets and its hover and press state, so a rebuilt card starts
// unhovered and hit tests use no old bounds.
void AdvancedTools::before_rebuild() {
    tool_rows.clear();
    context_canvas = nullptr;
    context_hover.reset();
    context_pressed.reset();
    context_buttons.clear();
}

void AdvancedTools::build(QFrame* page) {
    // Cleared first, so build() can run again for a rebuild.
    before_rebuild();
    const Colors& colors = app.colors();
    const QString card_color = app.color("card");

    auto* outer = new QVBoxLayout(page);
    // The page's margins move to the outer layout and the page keeps none, so the scroll frame
    // sits inside the same margins.
    outer->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollFrame(page, colors, "Panel.TFrame");
    scroll->setObjectName("advanced_scroll");
    outer->addWidget(scroll);

    auto* card = new QFrame(scroll->inner);
    card->setObjectName("advanced_card");
    set_style(card, "Card.TFrame");
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);

    auto* title = new QLabel(app.tq("advanced_title"), card);
    set_style(title, "CardTitle.TLabel");
    title->setStyleSheet(label_style_sheet(card_color, app.color("text"), 12, true));
    column->addWidget(title);
    column->addSpacing(6);
    auto* subtitle = new QLabel(app.tq("advanced_subtitle"), card);
    set_style(subtitle, "CardText.TLabel");
    subtitle->setStyleSheet(label_style_sheet(card_color, app.color("subtext"), 8, false));
    column->addWidget(subtitle);
    column->addSpacing(8);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, 4, 0, 4);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const QString open_text = app.tq("open");
    for (std::size_t i = 0; i < TOOLS.size(); ++i) {
        const ToolEntry& tool = TOOLS[i];
        const std::string label = tool_title(tool, app.language());
        // The label and command are copied into the click callback, so it holds its own strings.
        const std::string command = tool.command;
        auto* row =
            new ToolRow(card, app.draw_kit(), colors, QString::fromStdString(label), tool.tag, tool_color(tool, colors),
                        open_text, [this, label, command] { launch_tool(label, command); });
        row->setObjectName(QString("tool_card_%1").arg(i));
        row->light_theme = app.theme_name() == "light";
        row->setFocusPolicy(Qt::StrongFocus);
        // Keyboard activation calls the same press callback as a click, with a zero point.
        row->on_key = [row](int key) {
            if (activation_key(key) && row->on_press) row->on_press(QPointF());
        };
        // Tool i lands in row i / 2, column i % 2: tool 5 goes to row 2, column 1.
        grid->addWidget(row, static_cast<int>(i / 2), static_cast<int>(i % 2));
        tool_rows.emplace_back(row);
    }
    column->addLayout(grid);
    column->addSpacing(10);

    // Made at the minimum width; the drawing switches to the real width once the layout has sized
    // the canvas.
    context_canvas = new Canvas(card, static_cast<int>(CONTEXT_MIN_WIDTH), CONTEXT_HEIGHT, card_color);
    context_canvas->setObjectName("context_menu_card");
    context_canvas->setFixedHeight(CONTEXT_HEIGHT);
    context_canvas->setMouseTracking(true);
    context_canvas->setFocusPolicy(Qt::StrongFocus);
    // Each resize redraws, so the button bounds follow the width.
    context_canvas->on_resize = [this] { draw_context_menu_card(); };
    context_canvas->on_motion = [this](QPointF p) { handle_context_motion(p); };
    context_canvas->on_leave = [this] { handle_context_leave(); };
    context_canvas->on_press = [this](QPointF p) { handle_context_press(p); };
    context_canvas->on_key = [this](int key) { handle_context_key(key); };
    column->addWidget(context_canvas);

    scroll->inner_layout()->addWidget(card);
    // The first drawing happens before any resize and uses the configured width.
    draw_context_menu_card();
}

bool AdvancedTools::is_classic_context_menu_enabled() {
    Registry* registry = app.app_services().registry;
    return registry && tools::is_classic_context_menu_enabled(*registry);
}

void AdvancedTools::draw_context_menu_card() {
    if (!context_canvas) return;
    Canvas& c = *context_canvas;
    ++context_draws;
    const Colors& colors = app.colors();
    // The registry is read on each drawing, so the card shows what is stored rather than what was
    // last asked for.
    const bool on = is_classic_context_menu_enabled();
    const std::string status_color = colors[on ? "good" : "accent"];
    const QString status = app.tq(on ? "classic_menu_enabled" : "classic_menu_modern");
    const QString detail = app.tq(on ? "classic_menu_enabled_desc" : "classic_menu_modern_desc");
    // A width of 1 or less is taken as not laid out yet, and the width the canvas was made with is
    // used instead.
    const int width = c.width() > 1 ? c.width() : c.configured_width();
    // Narrower canvases are drawn as if 620 wide, and the rest is cut.
    const double w = std::max<double>(CONTEXT_MIN_WIDTH, width);

    // The buttons hang from the right edge: at w = 620, enable spans x 194 to 318, disable 328 to
    // 460 and restart 470 to 606, all at y 78 to 108.
    const Bounds enable{w - 426, 78, w - 302, 108};
    const Bounds disable{w - 292, 78, w - 160, 108};
    const Bounds restart{w - 150, 78, w - 14, 108};
    const FontDesc button_font{"Segoe UI", 8, ""};
    retained_draw(&c, [&] {
        // Every item is deleted and drawn again on each call, so no old hover or pressed look is
        // left behind.
        c.delete_items("all");
        _rounded_rect(c, 0, 3, w - 2, 116, 13,
                      {{"fill", qs(colors["card_soft"])}, {"outline", qs(colors["soft_outline"])}});
        _rounded_rect(c, 16, 22, 54, 60, 11,
                      {{"fill", qs(_mix_color(status_color, colors["card"], 0.28))},
                       {"outline", qs(_mix_color(status_color, "#ffffff", 0.18))}});
        draw_glyph(c, 0xE8B7, 35, 41, 16, qs(status_color));
        c.create_text(68, 25,
                      {{"text", app.tq("classic_menu_title")},
                       {"anchor", "w"},
                       {"fill", qs(colors["text"])},
                       {"font", FontDesc{"Segoe UI", 11, "bold"}}});
        c.create_text(68, 47,
                      {{"text", status},
                       {"anchor", "w"},
                       {"fill", qs(status_color)},
                       {"font", FontDesc{"Segoe UI", 9, "bold"}},
                       {"tags", "status"}});
        c.create_text(68, 68,
                      {{"text", detail},
                       {"anchor", "w"},
                       {"fill", qs(colors["subtext"])},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}},
                       {"width", std::max(260.0, w - 430)},
                       {"tags", "detail"}});
        draw_canvas_button(c, enable, app.tq("enable"), colors["accent"], context_hover == "enable",
                           context_pressed == "enable", button_font);
        draw_canvas_button(c, disable, app.tq("disable"), colors["line"], context_hover == "disable",
                           context_pressed == "disable", button_font);
        draw_canvas_button(c, restart, app.tq("restart_explorer"), colors["warn"], context_hover == "restart",
                           context_pressed == "restart", button_font);
    });
    // Stored after drawing, so the next hit test matches what is on screen.
    context_buttons = {{"enable", enable}, {"disable", disable}, {"restart", restart}};
}

void AdvancedTools::handle_context_motion(QPointF p) {
    // Redraws only when the hovered button changes, not on every mouse move.
    const auto hit = hit_test_bounds<std::string>(p.x(), p.y(), context_buttons);
    if (context_canvas) context_canvas->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hit != context_hover) {
        context_hover = hit;
        draw_context_menu_card();
    }
}

void AdvancedTools::handle_context_leave() {
    if (context_canvas) context_canvas->unsetCursor();
    // Nothing was hovered, so nothing needs redrawing.
    if (!context_hover) return;
    context_hover.reset();
    draw_context_menu_card();
}

void AdvancedTools::handle_context_press(QPointF p) {
    // Takes the focus on a click, so the arrow and activation keys then reach handle_context_key.
    if (context_canvas) context_canvas->setFocus(Qt::MouseFocusReason);
    if (const auto hit = hit_test_bounds<std::string>(p.x(), p.y(), context_buttons)) press_context_button(*hit);
}

void AdvancedTools::handle_context_key(int key) {
    if (activation_key(key)) {
        // Activation presses the hovered button; with none hovered the key does nothing.
        if (context_hover) press_context_button(*context_hover);
        return;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right) return;
    // The arrows walk the three buttons; the first arrow lands on the first or last.
    int at = -1;
    for (std::size_t i = 0; i < CONTEXT_BUTTONS.size(); ++i) {
        if (context_hover == CONTEXT_BUTTONS[i]) at = static_cast<int>(i);
    }
    const int last = static_cast<int>(CONTEXT_BUTTONS.size()) - 1;
    // From no hover, Left lands on restart and Right on enable; from disable, Left gives enable;
    // from restart, Right stays on restart because of the clamp.
    if (at < 0)
        at = key == Qt::Key_Left ? last : 0;
    else
        at = std::clamp(at + (key == Qt::Key_Left ? -1 : 1), 0, last);
    context_hover = CONTEXT_BUTTONS[static_cast<std::size_t>(at)];
    draw_context_menu_card();
}

void AdvancedTools::press_context_button(const std::string& key) {
    // The pressed look is drawn at once and cleared PRESSED_MS later by a timer posted through the
    // guard, so that timer does nothing once the page is gone.
    context_pressed = key;
    draw_context_menu_card();
    safe_after(PRESSED_MS, QPointer<QObject>(guard.get()), [this] {
        context_pressed.reset();
        draw_context_menu_card();
    });
    // The drawing above runs before the action, so the press shows even while a dialog from the
    // action is open.
    if (key == "enable" || key == "disable") {
        set_classic_context_menu(key == "enable");
        draw_context_menu_card();
    } else if (key == "restart") {
        restart_explorer();
    }
}

void AdvancedTools::show_error(const std::string& text) {
    if (Dialogs* dialogs = app.app_services().dialogs) dialogs->error(app.dialog_parent(), BOX_TITLE, qs(text));
}

void AdvancedTools::show_windows_only() {
    if (Dialogs* dialogs = app.app_services().dialogs)
        dialogs->info(app.dialog_parent(), BOX_TITLE, app.tq("windows_only"));
}

void AdvancedTools::launch_tool(const std::string& label, const std::string& command) {
    // launch_plan sorts the command: one of the program's own windows opens here on the UI thread,
    // and anything else is started on a worker.
    const LaunchPlan plan = launch_plan(command);
    const std::string& lang = app.language();
    if (plan.kind == LaunchKind::own_window) {
        auto found = openers.find(plan.window);
        // A missing or empty opener is reported as unavailable and is not called.
        if (found == openers.end() || !found->second) {
            show_error(tool_launch_message(lang, label, t(lang, "tool_unavailable")));
            return;
        }
        // An exception from the opener becomes an error box carrying its message.
        try {
            found->second(app);
        } catch (const std::exception& e) {
            show_error(tool_launch_message(lang, label, e.what()));
        }
        return;
    }
    Launcher* launcher = app.app_services().launcher;
    ShellOpen* shell = app.app_services().shell_open;
    if (!launcher || !on_windows()) {
        // Nothing of Windows to start here, and nothing else is started in its place.
        show_error(tool_launch_message(lang, label, t(lang, "windows_only")));
        return;
    }
    // Raised before the start, lowered by the posted callback when the launch ends, and lowered
    // below if no worker started.
    ++launches_running;
    const QPointer<QObject> receiver(guard.get());
    const bool started = workers.start([this, plan, label, launcher, shell, receiver] {
        std::optional<LaunchFailure> failure;
        // An exception from the launch is turned into a failure with its message, so the worker
        // still posts its outcome back.
        try {
            failure = start_launch_plan(plan, *launcher, *shell);
        } catch (const std::exception& e) {
            failure = LaunchFailure{false, e.what()};
        }
        safe_after(0, receiver, [this, failure, label] {
            --launches_running;
            if (failure) {
                const std::string& lang = app.language();
                show_error(tool_launch_message(lang, label, launch_failure_text(lang, *failure)));
            }
        });
    });
    if (!started) --launches_running;
}

void AdvancedTools::set_classic_context_menu(bool enabled) {
    if (!on_windows()) {
        // The registry here is an empty stand-in: writing it would announce a change that did not happen.
        show_windows_only();
        return;
    }
    Registry* registry = app.app_services().registry;
    // With no registry, the same error path runs with a fixed message.
    const std::optional<std::string> error =
        registry ? write_classic_context_menu(*registry, enabled) : std::optional<std::string>("registry unavailable");
    // The card shows what the registry now holds, whatever happened.
    draw_context_menu_card();
    if (error) {
        show_error(app.t("classic_menu_error") + "\n\n" + *error);
        return;
    }
    // On success the message offers the restart; Yes restarts Explorer, and with no dialogs
    // nothing more happens.
    const std::string message = app.t(enabled ? "classic_enabled_message" : "classic_disabled_message");
    Dialogs* dialogs = app.app_services().dialogs;
    if (dialogs &&
        dialogs->ask_yes_no(app.dialog_parent(), BOX_TITLE, qs(message + "\n\n" + app.t("restart_explorer_prompt")))) {
        restart_explorer();
    }
}

void AdvancedTools::restart_explorer() {
    if (!on_windows()) {
        show_windows_only();
        return;
    }
    Launcher* launcher = app.app_services().launcher;
    ShellOpen* shell = app.app_services().shell_open;
    // A missing launcher is reported as a restart error before any worker starts.
    if (!launcher) {
        show_error(app.t("restart_explorer_error"));
        return;
    }
    // One restart at a time: a second click while Explorer comes back does nothing.
    if (restart_running) return;
    restart_running = true;
    // The waiting settings are copied into the job, so the worker does not read the member while
    // it runs.
    const Waiting wait = waiting;
    const QPointer<QObject> receiver(guard.get());
    const bool started = workers.start([this, launcher, shell, wait, receiver] {
        std::optional<std::string> error;
        try {
            error = tools::restart_explorer(*launcher, *shell, wait);
        } catch (const std::exception& e) {
            error = e.what();
        }
        safe_after(0, receiver, [this, error] {
            // Cleared on the UI thread when the worker's result arrives, which lets the next click
            // start a restart.
            restart_running = false;
            if (error) show_error(app.t("restart_explorer_error") + "\n\n" + *error);
        });
    });
    // A worker that never started cannot clear the flag, so it is cleared here.
    if (!started) restart_running = false;
}

}  // namespace velmora::ui
