#pragma once

#include <QFont>
#include <QString>

#include <string>

class QPaintDevice;

namespace velmora {
class Colors;
}

namespace velmora::ui {

class Canvas;

// Draws one system icon (core/sysinfo/tiles.h) at (x, y) in `color`, its square
// filled with the palette's input colour.
void draw_system_icon(Canvas& canvas, const std::string& icon, int x, int y, const QString& color, const Colors& colors,
                      int size = 42);

// A tile text fitted into `width` pixels on at most `max_lines` lines: broken at
// word boundaries (anywhere inside a word too long for a line), the last line
// elided. `cut` tells whether anything was left out.
QString fit_lines(const QString& text, const QFont& font, const QPaintDevice* device, double width, int max_lines,
                  bool* cut = nullptr);

// A "#rrggbb" colour as is, else the palette's colour of that key.
QString tile_color(const std::string& color, const Colors& colors);

}  // namespace velmora::ui
