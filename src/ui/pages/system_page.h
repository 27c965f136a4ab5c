#pragma once

#include <QFrame>
#include <QLabel>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "core/app/config.h"
#include "ui/pages/page.h"

namespace velmora::ui {

class DiskTile;
class ScrollFrame;
class SoftButton;
class SystemInformation;
class SystemTile;

// The system page: six summary tiles, the temperature line, a tile per further
// graphics card and per fixed disk, and the export of a plain-text report. It
// draws what SystemInformation collected and stores nothing of its own.
class SystemPage : public Page {
public:
    SystemPage(PageHost& host, SystemInformation& info);
    ~SystemPage() override;
    SystemPage(const SystemPage&) = delete;
    SystemPage& operator=(const SystemPage&) = delete;

    // Page: the card with its title, the scrolling body and the refresh line;
    // a map already collected is drawn 20 ms later.
    void build(QFrame* page) override;
    // 20 ms later: a first collection when there is no map, else a render when
    // the body is empty.
    void on_show(bool resource_view) override;
    bool settled() const override;

    // Empties the body and shows the waiting text.
    void show_system_info_wait();
    // Draws a map into the body: its error message alone, or every tile.
    void render_system_info(const Json& data);
    // The temperature line from the latest request's result.
    void render_system_temperatures();
    // The export button: the report of the stored map, to a file the user picks.
    void export_system_info();

    // --- widgets of the current build (null before the first and after a rebuild)
    QPointer<QFrame> page;
    QPointer<ScrollFrame> body_scroll;
    // The rendered content inside the scrolling body; replaced by every render.
    QPointer<QFrame> system_info_body;
    QPointer<QLabel> wait_label, error_label, system_temperature_text;
    QPointer<SoftButton> refresh_button, export_button;
    std::vector<QPointer<SystemTile>> summary_tiles, gpu_tiles;
    std::vector<QPointer<DiskTile>> disk_tiles;
    // Whether the body shows the tiles (or the error) of a map, not the waiting text.
    bool body_rendered = false;
    // How many renders ran (for tests and measurements).
    int render_count = 0;

private:
    QFrame* replace_body();
    void scroll_into_view(QWidget* widget);
    QString temperature_text() const;

    PageHost& app;
    SystemInformation& info;
    // Timers and connections end with this.
    std::unique_ptr<QObject> guard;
};

}  // namespace velmora::ui
