#include "ui/tools/speed_metric_card.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "core/tools/speed_test.h"

namespace velmora::ui {

namespace {

QFont font_of(int points, bool bold) {
    QFont font;
    font.setFamilies({"Segoe UI", "Noto Sans", "DejaVu Sans"});
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

// Text anchored on its left at (x, y): y is the middle of the line.
void text_at(QPainter& p, int x, int y, const QString& text, const QFont& font, const QColor& color) {
    p.setFont(font);
    p.setPen(color);
    const QFontMetrics metrics(font);
    p.drawText(x, y + (metrics.ascent() - metrics.descent()) / 2, text);
}

}  // namespace

SpeedMetricCard::SpeedMetricCard(QWidget* parent, QString caption_in, QColor caption_color_in, QColor surface_in,
                                 QColor text_in, QColor secondary_in)
    : QWidget(parent),
      caption_text(std::move(caption_in)),
      caption_color(caption_color_in),
      surface(surface_in),
      text(text_in),
      secondary(secondary_in),
      note_text(tools::SPEED_ON_DEMAND) {
    setFixedHeight(HEIGHT);
    setMinimumWidth(MIN_WIDTH);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SpeedMetricCard::set_value(const QString& value) {
    if (value == value_text) return;
    value_text = value;
    update();
}

void SpeedMetricCard::set_note(const QString& note) {
    if (note == note_text) return;
    note_text = note;
    update();
}

void SpeedMetricCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = std::max(MIN_WIDTH, width());
    QPainterPath surface_path;
    // The smoothed twelve-point outline is a rectangle with 18 px rounded corners.
    surface_path.addRoundedRect(QRectF(0, 0, w, HEIGHT), 18, 18);
    p.fillPath(surface_path, surface);
    text_at(p, 18, 27, caption_text, font_of(9, true), caption_color);
    text_at(p, 18, 78, value_text, font_of(23, false), text);
    text_at(p, 18, 120, note_text, font_of(9, false), secondary);
}

}  // namespace velmora::ui
