#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "core/sysinfo/tiles.h"
#include "ui/widgets/canvas.h"

namespace velmora {
class Colors;
}

namespace velmora::ui {

// One tile of the system page: icon, title, value, detail and an optional usage
// bar, 106 px high. The processor, memory and graphics tiles are active: they take
// the keyboard focus, light up under the pointer or the focus, and a left click or
// Return runs `command`. A value or detail too long for the tile is elided and
// shown whole in the tooltip.
class SystemTile : public Canvas {
    Q_OBJECT
public:
    SystemTile(QWidget* parent, const Colors& colors, sysinfo::SystemTileSpec spec, std::function<void()> command);

    void redraw();
    bool active() const { return sysinfo::is_active_tile_icon(spec.icon); }
    const sysinfo::SystemTileSpec& tile() const { return spec; }
    bool hover = false;
    // Called when the tile takes the keyboard focus (the page scrolls it into view).
    std::function<void()> on_focus_in;
    // The bar's item, 0 when no bar is drawn.
    int bar_item = 0;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    const Colors& colors;
    sysinfo::SystemTileSpec spec;
    std::function<void()> command;
};

}  // namespace velmora::ui
