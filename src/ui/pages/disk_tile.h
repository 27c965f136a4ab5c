#pragma once

#include "core/sysinfo/tiles.h"
#include "ui/widgets/canvas.h"

namespace velmora {
class Colors;
}

namespace velmora::ui {

// One fixed disk of the system page, 70 px high: its label, free and total space
// and a usage bar coloured by how full the disk is. A label too long for the
// tile is elided and shown whole in the tooltip.
class DiskTile : public Canvas {
    Q_OBJECT
public:
    DiskTile(QWidget* parent, const Colors& colors, sysinfo::DiskTileSpec spec);

    void redraw();
    const sysinfo::DiskTileSpec& tile() const { return spec; }
    // The palette key of the bar and icon colour.
    std::string bar_color_key() const { return sysinfo::disk_bar_color(spec.share.ratio); }
    // The bar's item, 0 when no bar is drawn.
    int bar_item = 0;

private:
    const Colors& colors;
    sysinfo::DiskTileSpec spec;
};

}  // namespace velmora::ui
