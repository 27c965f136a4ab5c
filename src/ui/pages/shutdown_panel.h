#pragma once

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

#include "core/app/cancel.h"
#include "core/draw/shapes.h"
#include "ui/base/worker_threads.h"
#include "ui/widgets/canvas.h"

class QFrame;
class QMenu;
class QWidget;

namespace velmora::ui {

class PageHost;

// The home page's scheduled-shutdown card: a delay chosen from a menu and a
// button that schedules (or, for "Annuler", cancels) a forced shutdown after a
// yes/no question. The tool runs on a worker; a non-zero answer is shown.
// The chosen delay outlives page rebuilds; the widgets are made by each build.
class ShutdownPanel {
public:
    explicit ShutdownPanel(PageHost& host);
    ~ShutdownPanel();
    ShutdownPanel(const ShutdownPanel&) = delete;
    ShutdownPanel& operator=(const ShutdownPanel&) = delete;

    // The card (title and 86 px canvas) inside `parent`.
    QFrame* _build_dashboard_shutdown_panel(QWidget* parent);
    void draw();
    void handle_motion(QPointF point);
    void handle_leave();
    void handle_press(QPointF point);
    // The delay menu at the canvas position + (95, 45); its actions store the label.
    QMenu* open_choice_menu();
    void choose(const std::string& label);
    void run_dashboard_shutdown_choice();
    void schedule_shutdown(int seconds, const std::string& label);
    void cancel_shutdown();

    std::string shutdown_choice_var;
    std::optional<std::string> shutdown_hover, shutdown_pressed;
    std::optional<Bounds> shutdown_choice_bounds, shutdown_program_bounds;
    QPointer<Canvas> shutdown_canvas;
    QPointer<QMenu> choice_menu;
    // Tool runs started and answers shown (for tests).
    int tool_runs_finished = 0;

private:
    void run_tool(std::vector<std::string> command);
    std::string color(const char* key) const;

    PageHost& app;
    std::unique_ptr<QObject> guard;
    CancelToken closing = CancelToken::make();
    // Last: joined before the rest goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
