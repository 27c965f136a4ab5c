#pragma once

#include <QPointF>
#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/draw/shapes.h"
#include "core/tools/context_menu.h"
#include "ui/base/worker_threads.h"
#include "ui/pages/page.h"
#include "ui/tools/tool_openers.h"
#include "ui/widgets/canvas.h"

class QObject;

namespace velmora::ui {

class ToolRow;

// The advanced tools page: fourteen tool cards (Windows administration programs
// and the program's own tool windows) and the classic context-menu switch with
// its Explorer restart. Starting programs and restarting Explorer run on workers.
class AdvancedTools : public Page {
public:
    explicit AdvancedTools(PageHost& host);
    ~AdvancedTools() override;
    AdvancedTools(const AdvancedTools&) = delete;
    AdvancedTools& operator=(const AdvancedTools&) = delete;

    void build(QFrame* page) override;
    void before_rebuild() override;

    // Opens one card's tool; `label` is its title, used in messages.
    void launch_tool(const std::string& label, const std::string& command);
    bool is_classic_context_menu_enabled();
    // Writes or removes the keys, then offers to restart Explorer.
    void set_classic_context_menu(bool enabled);
    void restart_explorer();

    void draw_context_menu_card();
    void handle_context_motion(QPointF point);
    void handle_context_leave();
    void handle_context_press(QPointF point);
    void handle_context_key(int key);

    // The program's own tool windows by command; tests may change it.
    std::map<std::string, ToolOpener> openers = tool_openers();
    // How the Explorer restart waits; tests make it instant.
    tools::Waiting waiting = tools::real_waiting();

    QPointer<Canvas> context_canvas;
    std::vector<QPointer<ToolRow>> tool_rows;
    std::optional<std::string> context_hover, context_pressed;
    // The buttons' bounds from the last drawing, in hit-test order.
    std::vector<std::pair<std::string, std::optional<Bounds>>> context_buttons;
    int context_draws = 0;
    bool restart_running = false;
    // Program starts still running on workers.
    int launches_running = 0;

private:
    bool on_windows() const;
    void press_context_button(const std::string& key);
    void show_error(const std::string& text);
    void show_windows_only();

    PageHost& app;
    // Posts from workers are dropped once this is gone.
    std::unique_ptr<QObject> guard;
    // Last: joined before the rest goes.
    WorkerThreads workers;
};

}  // namespace velmora::ui
