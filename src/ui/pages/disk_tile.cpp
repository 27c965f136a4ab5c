/*
 * Draws one disk's tile on a retained canvas: a rounded card, the disk icon, a label and a detail
 * line, and a usage bar whose colour comes from the fill ratio. The constructor draws once and
 * hooks resize to redraw, so every width change lays out the whole tile again. The label and
 * detail are each cut to one line, and the tooltip shows both in full only when either was cut.
 */
#include "ui/pages/disk_tile.h"

#include <algorithm>

#include "core/app/palette.h"
#include "ui/draw/kit.h"
#include "ui/pages/system_drawing.h"

namespace velmora::ui {

DiskTile::DiskTile(QWidget* parent, const Colors& palette, sysinfo::DiskTileSpec spec_in)
    : Canvas(parent, sysinfo::DISK_TILE_MIN_WIDTH, sysinfo::DISK_TILE_HEIGHT, qs(palette["card"])),
      colors(palette),
      spec(std::move(spec_in)) {
    setFixedHeight(sysinfo::DISK_TILE_HEIGHT);
    setMinimumWidth(140);
    on_resize = [this] { redraw(); };
    redraw();
}

void DiskTile::redraw() {
    // A tile narrower than the minimum is still laid out at the minimum width, so text_width never
    // falls below DISK_TILE_MIN_WIDTH - 68.
    const int w = std::max(width(), sysinfo::DISK_TILE_MIN_WIDTH);
    const QString color = qs(colors[bar_color_key()]);
    // 68 px are held back for the icon column at the left (text starts at x 54) and a right
    // margin; for example, a 300 px tile leaves 232 px for the text and the bar track, which ends
    // at x 286.
    const double text_width = w - 68;
    const FontDesc label_font{"Segoe UI", 9, "bold"}, detail_font{"Segoe UI", 8, "bold"};
    bool label_cut = false, detail_cut = false;
    const QString label = fit_lines(qs(spec.label), make_font(label_font), this, text_width, 1, &label_cut);
    const QString detail = fit_lines(qs(spec.detail), make_font(detail_font), this, text_width, 1, &detail_cut);
    // An empty QString removes a tooltip left over from an earlier, narrower layout in which the
    // text was cut.
    setToolTip(label_cut || detail_cut ? qs(spec.label + "\n" + spec.detail) : QString());
    retained_draw(this, [&] {
        // Each redraw starts from an empty canvas, so items never pile up across resizes and the
        // tags stay unique.
        delete_items("all");
        _rounded_rect(*this, 0, 3, w - 2, 67, 11, {{"fill", qs(colors["card_soft"])}, {"outline", qs(colors["line"])}});
        draw_system_icon(*this, "disk", 14, 18, color, colors, 28);
        create_text(
            54, 20,
            {{"text", label}, {"anchor", "w"}, {"fill", qs(colors["text"])}, {"font", label_font}, {"tags", "label"}});
        create_text(54, 40,
                    {{"text", detail},
                     {"anchor", "w"},
                     {"fill", qs(colors["subtext"])},
                     {"font", detail_font},
                     {"tags", "detail"}});
        // The track spans the full text width in the input colour; the coloured bar is drawn over
        // it from the same left edge.
        _rounded_rect(*this, 54, 57, 54 + text_width, 62, 3, {{"fill", qs(colors["input"])}});
        const int bar = sysinfo::usage_bar_width(text_width, spec.share.ratio);
        // usage_bar_width turns the ratio into pixels of the track; when it gives 0, no rectangle
        // is created at all.
        bar_item = bar > 0 ? _rounded_rect(*this, 54, 57, 54 + bar, 62, 3, {{"fill", color}, {"tags", "bar"}}) : 0;
    });
}

}  // namespace velmora::ui
