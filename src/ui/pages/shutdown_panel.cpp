/*
 * Builds and drives the home page's scheduled-shutdown card, a hand-drawn canvas with a delay
 * field and a "Programmer" button that are hit-tested by mouse and keys. Each build resets the
 * hover, press and bounds state. Each draw stores the rectangles that the motion and press
 * handlers later test against. Pressing the field opens a menu whose actions store the chosen
 * label and redraw. The button, or Enter, turns the stored label into a cancel or a scheduled
 * shutdown after a yes/no question. The tool then runs on a worker, and a guarded delayed call
 * brings its outcome back to count the run and report a non-zero code.
 */
#include "ui/pages/shutdown_panel.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include <algorithm>

#include "core/app/cancel.h"
#include "core/app/palette.h"
#include "core/app/texts.h"
#include "core/metrics/shutdown.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/pages/page.h"

namespace velmora::ui {

namespace {

// The drawn card spans y 2 to 84, so this height must stay above 84 or the bottom edge is clipped.
constexpr int CANVAS_HEIGHT = 86;
// The pressed look on the field lasts this long, but the menu opens at once.
constexpr int CHOICE_PRESSED_MS = 120;
// The button's action waits this long, so the pressed look is seen before any dialog appears.
constexpr int BUTTON_PRESSED_MS = 130;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// The choice starts at the metrics default, so the first draw already shows a label. The guard is
// a plain QObject whose lifetime is handed to delayed calls and menu actions as their context.
ShutdownPanel::ShutdownPanel(PageHost& host)
    : shutdown_choice_var(metrics::SHUTDOWN_DEFAULT_CHOICE), app(host), guard(std::make_unique<QObject>()) {}

// Cancelling here, before any member goes, means a worker that finishes afterwards sees the token
// as cancelled and posts nothing back (see run_tool).
ShutdownPanel::~ShutdownPanel() {
    // A closing window does not wait for the tool.
    closing.cancel();
}

std::string ShutdownPanel::color(const char* key) const {
    return app.colors()[key];
}

// Bounds from a previous build belong to a canvas that no longer exists. A leftover hover or press
// would draw the new card highlighted, so all four are cleared before anything is hit-tested.
QFrame* ShutdownPanel::_build_dashboard_shutdown_panel(QWidget* parent) {
    shutdown_hover.reset();
    shutdown_pressed.reset();
    shutdown_choice_bounds.reset();
    shutdown_program_bounds.reset();

    auto* frame = new QFrame(parent);
    frame->setObjectName("dashboard_shutdown_card");
    set_style(frame, "Card.TFrame");
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    auto* title = new QLabel(QString::fromUtf8(app.fr_en("ARRÊT PROGRAMMÉ", "SCHEDULED SHUTDOWN")), frame);
    title->setStyleSheet(label_style_sheet(app.color("card"), app.color("text"), 9, true));
    layout->addWidget(title);

    // 260 px is the card minimum; draw floors its width at the same value.
    shutdown_canvas = new Canvas(frame, 260, CANVAS_HEIGHT, app.color("card"));
    shutdown_canvas->setObjectName("dashboard_shutdown");
    shutdown_canvas->setFixedHeight(CANVAS_HEIGHT);
    shutdown_canvas->setMinimumWidth(260);
    shutdown_canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With mouse tracking, on_motion fires without a button held, which the hover highlight needs.
    shutdown_canvas->setMouseTracking(true);
    shutdown_canvas->setFocusPolicy(Qt::StrongFocus);
    // Every shape is placed from the current width, so each resize redraws the whole card.
    shutdown_canvas->on_resize = [this] { draw(); };
    shutdown_canvas->on_motion = [this](QPointF p) { handle_motion(p); };
    shutdown_canvas->on_leave = [this] { handle_leave(); };
    shutdown_canvas->on_press = [this](QPointF p) { handle_press(p); };
    // Keyboard: arrows or space open the delay menu, Enter runs the choice.
    shutdown_canvas->on_key = [this](int key) {
        // Both the main Return key and the keypad Enter key run the choice.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) run_dashboard_shutdown_choice();
        if (key == Qt::Key_Space || key == Qt::Key_Down) open_choice_menu();
    };
    layout->addWidget(shutdown_canvas);
    draw();
    return frame;
}

void ShutdownPanel::draw() {
    // The canvas pointer is a QPointer, so it reads as null before the first build and after the
    // canvas is destroyed; drawing stops there.
    if (!shutdown_canvas) return;
    Canvas& c = *shutdown_canvas;
    // Before layout the widget width can still be 0 or 1, so the configured width stands in. The
    // result is then floored at 260, so a 200 px canvas is still laid out as 260.
    const int width = c.width() > 1 ? c.width() : c.configured_width();
    const double w = std::max(260, width);
    const std::string line = color("line"), accent = color("accent"), muted = color("muted");
    const bool choice_hover = shutdown_hover == "choice";
    retained_draw(&c, [&] {
        // Deleting every item first makes each call replace the picture instead of stacking shapes
        // on the old ones.
        c.delete_items("all");
        _rounded_rect(c, 2, 2, w - 2, 84, 12, {{"fill", q(color("input"))}, {"outline", q(line)}});
        // A clock face: a circle centred on (28, 29) with radius 11, one hand up to y 21 and one
        // to the lower right.
        c.create_oval(17, 18, 39, 40, {{"outline", q(muted)}, {"width", 2.0}});
        c.create_line({28, 29, 28, 21}, {{"fill", q(muted)}, {"width", 2.0}, {"capstyle", "round"}});
        c.create_line({28, 29, 34, 33}, {{"fill", q(muted)}, {"width", 2.0}, {"capstyle", "round"}});
        c.create_text(52, 29,
                      {{"text", QString::fromUtf8(app.fr_en("Dans :", "In:"))},
                       {"anchor", "w"},
                       {"fill", q(color("subtext"))},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}}});

        // Hovering the field lightens its fill by mixing in 7 % white and tints its outline 16 %
        // toward the accent.
        const std::string fill = choice_hover ? _mix_color(color("card_soft"), "#ffffff", 0.07) : color("card_soft");
        const std::string outline = choice_hover ? _mix_color(line, accent, 0.16) : line;
        _rounded_rect(c, 95, 15, w - 18, 44, 10, {{"fill", q(fill)}, {"outline", q(outline)}, {"tags", "choice"}});
        c.create_text(107, 29,
                      {{"text", q(shutdown_choice_var)},
                       {"anchor", "w"},
                       {"fill", q(color("text"))},
                       {"font", FontDesc{"Segoe UI", 8, "bold"}},
                       {"tags", "choice_label"}});
        // The chevron: a small "v" at x = w - 36.
        const double cx = w - 36;
        c.create_line({cx - 4, 27, cx, 31, cx + 4, 27},
                      {{"fill", q(muted)}, {"width", 1.6}, {"capstyle", "round"}, {"tags", "chevron"}});
        // The bounds are stored in the same draw that paints the shapes, so hit tests always match
        // what is on screen.
        shutdown_choice_bounds = Bounds{95, 15, w - 18, 44};

        // The button is 150 px wide at the right, but its left edge never goes past the field's
        // left edge at 95. At w = 260, w - 168 = 92, so it starts at 95 and is 147 px wide.
        const Bounds button{std::max(95.0, w - 168), 53, w - 18, 77};
        draw_canvas_button(c, button, QString::fromUtf8(app.fr_en("Programmer", "Schedule")), accent,
                           shutdown_hover == "program", shutdown_pressed == "program", FontDesc{"Segoe UI", 9, ""}, 8);
        shutdown_program_bounds = button;
    });
}

// hit holds the key of the area under the pointer, or nothing. The card is redrawn only when that
// key changes, so moving inside one area costs no redraw.
void ShutdownPanel::handle_motion(QPointF p) {
    const auto hit = hit_test_bounds<std::string>(
        p.x(), p.y(), {{"choice", shutdown_choice_bounds}, {"program", shutdown_program_bounds}});
    if (shutdown_canvas) shutdown_canvas->setCursor(hit ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (hit != shutdown_hover) {
        shutdown_hover = hit;
        draw();
    }
}

void ShutdownPanel::handle_leave() {
    if (shutdown_canvas) shutdown_canvas->unsetCursor();
    // Leaving with no hover recorded changes nothing on screen, so no redraw is made.
    if (shutdown_hover) {
        shutdown_hover.reset();
        draw();
    }
}

void ShutdownPanel::handle_press(QPointF p) {
    const auto hit = hit_test_bounds<std::string>(
        p.x(), p.y(), {{"choice", shutdown_choice_bounds}, {"program", shutdown_program_bounds}});
    // A press outside both areas is ignored and leaves no pressed look.
    if (!hit) return;
    shutdown_pressed = hit;
    draw();
    // Both delayed calls are given this pointer to the guard, which is destroyed with the panel.
    const QPointer<QObject> alive(guard.get());
    if (*hit == "choice") {
        safe_after(CHOICE_PRESSED_MS, alive, [this] {
            shutdown_pressed.reset();
            draw();
        });
        open_choice_menu();
        return;
    }
    // The schedule or cancel path starts only after the pressed look is cleared, inside the same
    // delayed call.
    safe_after(BUTTON_PRESSED_MS, alive, [this] {
        shutdown_pressed.reset();
        draw();
        run_dashboard_shutdown_choice();
    });
}

QMenu* ShutdownPanel::open_choice_menu() {
    if (!shutdown_canvas) return nullptr;
    // An open menu is closed first, so only one menu is shown at a time. Because of
    // WA_DeleteOnClose it is deleted, and the choice_menu QPointer then reads as null.
    if (choice_menu) choice_menu->close();
    auto* menu = new QMenu(shutdown_canvas);
    menu->setObjectName("shutdown_menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setStyleSheet(QString("QMenu { background-color: %1; color: %2; border: 1px solid %3; }\n"
                                "QMenu::item { padding: 5px 18px; }\n"
                                "QMenu::item:selected { background-color: %4; color: #ffffff; }\n")
                            .arg(app.color("card"), app.color("text"), app.color("line"), app.color("accent")));
    for (const char* label : metrics::SHUTDOWN_CHOICES) {
        const std::string chosen = label;
        // The label is copied into a std::string for each action. The guard is the action's
        // context, so Qt drops the connection once the panel is gone.
        menu->addAction(QString::fromUtf8(label), guard.get(), [this, chosen] { choose(chosen); });
    }
    choice_menu = menu;
    // The menu opens at canvas point (95, 45), just under the field's bottom edge at y 44.
    menu->popup(shutdown_canvas->mapToGlobal(QPoint(95, 45)));
    return menu;
}

void ShutdownPanel::choose(const std::string& label) {
    shutdown_choice_var = label;
    draw();
}

void ShutdownPanel::run_dashboard_shutdown_choice() {
    // The cancel label takes the cancel path. Any other label is turned into seconds by
    // shutdown_seconds and scheduled under that label.
    if (shutdown_choice_var == metrics::SHUTDOWN_CANCEL_CHOICE) {
        cancel_shutdown();
        return;
    }
    schedule_shutdown(metrics::shutdown_seconds(shutdown_choice_var), shutdown_choice_var);
}

void ShutdownPanel::schedule_shutdown(int seconds, const std::string& label) {
    const AppServices& services = app.app_services();
    // Without a dialog service nothing happens at all, not even the question. The missing-tool
    // error is shown only after a Yes.
    if (!services.dialogs) return;
    const QString title = app.tq("shutdown_title");
    // The chosen label is put into the confirmation text as the {label} field.
    const std::string question = format_text(app.t("shutdown_confirm"), {{"label", label}});
    if (!services.dialogs->ask_yes_no(app.dialog_parent(), title, q(question))) return;
    if (!services.shutdown_tool) {
        services.dialogs->error(app.dialog_parent(), title, app.tq("shutdown_unavailable"));
        return;
    }
    run_tool(metrics::shutdown_schedule_command(*services.shutdown_tool, seconds));
}

void ShutdownPanel::cancel_shutdown() {
    const AppServices& services = app.app_services();
    if (!services.dialogs) return;
    const QString title = app.tq("shutdown_title");
    if (!services.dialogs->ask_yes_no(app.dialog_parent(), title, app.tq("shutdown_cancel_confirm"))) return;
    if (!services.shutdown_tool) {
        services.dialogs->error(app.dialog_parent(), title, app.tq("shutdown_unavailable"));
        return;
    }
    // The cancel command is built from the same tool path as the schedule command.
    run_tool(metrics::shutdown_cancel_command(*services.shutdown_tool));
}

void ShutdownPanel::run_tool(std::vector<std::string> command) {
    Launcher* launcher = app.app_services().launcher;
    // Without a launcher the command is dropped with no message.
    if (!launcher) return;
    const QPointer<QObject> alive(guard.get());
    // The worker gets its own copy of the token, so a later cancel from the destructor is visible
    // to it.
    const CancelToken token = closing;
    workers.start([this, launcher, alive, token, command = std::move(command)] {
        const metrics::ShutdownOutcome outcome = metrics::run_shutdown_tool(*launcher, command, token);
        // After cancellation nothing is posted back, because the panel may already be gone.
        if (token.cancelled()) return;
        safe_after(0, alive, [this, outcome] {
            // The counter rises for every answer that reaches the UI, whether or not it succeeded,
            // before the code is checked.
            ++tool_runs_finished;
            // A code of 0 is success and shows nothing; any other code is shown with the tool's
            // message.
            if (outcome.code == 0) return;
            const AppServices& services = app.app_services();
            if (!services.dialogs) return;
            const std::string text = format_text(
                app.t("shutdown_failed"), {{"code", std::to_string(outcome.code)}, {"message", outcome.message}});
            services.dialogs->error(app.dialog_parent(), app.tq("shutdown_title"), q(text));
        });
    });
}

}  // namespace velmora::ui
