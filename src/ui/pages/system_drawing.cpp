/*
 * Drawing helpers for the system tiles. One turns the shape items of a named icon into canvas
 * items with options chosen from their paint and kind. One fits text into a width and a line count
 * with QTextLayout, eliding the last line. One resolves a colour from a "#" value or a palette
 * key.
 */
#include "ui/pages/system_drawing.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include "core/app/palette.h"
#include "core/sysinfo/tiles.h"
#include "ui/draw/kit.h"
#include "ui/widgets/canvas.h"

namespace velmora::ui {

void draw_system_icon(Canvas& c, const std::string& icon, int x, int y, const QString& color, const Colors& colors,
                      int size) {
    using Kind = sysinfo::IconItem::Kind;
    using Paint = sysinfo::IconItem::Paint;
    const QString input = qs(colors["input"]);
    for (const sysinfo::IconItem& item : sysinfo::system_icon_items(icon, x, y, size)) {
        CanvasOptions options;
        // Paint is tested before kind, so a line item with background or filled paint gets those
        // options. Only the remaining lines use fill as their stroke colour, and every other shape
        // is outlined with no fill.
        if (item.paint == Paint::background) {
            options = {{"fill", input}, {"outline", color}, {"width", item.width}};
        } else if (item.paint == Paint::filled) {
            options = {{"fill", color}, {"outline", ""}};
        } else if (item.kind == Kind::line) {
            options = {{"fill", color}, {"width", item.width}};
        } else {
            options = {{"fill", ""}, {"outline", color}, {"width", item.width}};
        }
        switch (item.kind) {
            case Kind::rounded_rect:
                _rounded_rect(c, item.x1, item.y1, item.x2, item.y2, item.radius, std::move(options));
                break;
            case Kind::rect:
                c.create_rectangle(item.x1, item.y1, item.x2, item.y2, std::move(options));
                break;
            case Kind::oval:
                c.create_oval(item.x1, item.y1, item.x2, item.y2, std::move(options));
                break;
            case Kind::line:
                c.create_line({item.x1, item.y1, item.x2, item.y2}, std::move(options));
                break;
        }
    }
}

QString fit_lines(const QString& text, const QFont& font, const QPaintDevice* device, double width, int max_lines,
                  bool* cut) {
    if (cut) *cut = false;
    // Empty text, or a limit of zero or fewer lines, returns the text unchanged with cut left
    // false.
    if (text.isEmpty() || max_lines <= 0) return text;
    QFontMetricsF metrics(font, device);
    // QTextLayout takes a non-const device; the const_cast is needed to pass it.
    QTextLayout layout(text, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With max_lines = 2, the first line is taken as laid out, and on the next pass
        // lines.size() is 1, so that line takes all remaining text. With max_lines = 1, the very
        // first line takes the whole text.
        if (lines.size() == max_lines - 1) {
            // The last line allowed takes the rest of the text, elided when it does not fit.
            const QString rest = text.mid(line.textStart()).trimmed();
            const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
            if (cut && shown != rest) *cut = true;
            lines << shown;
            break;
        }
        // Trimming removes the spaces left at word breaks.
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join('\n');
}

QString tile_color(const std::string& color, const Colors& colors) {
    // A value beginning with '#' is used as given; any other string is looked up as a palette key.
    return qs(!color.empty() && color[0] == '#' ? color : colors[color]);
}

}  // namespace velmora::ui
