#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmora::ui {

// One metric card of the speed test window: a rounded surface with a
// coloured caption, the value and a line under it, drawn at the card's width
// (at least 160 px) and 145 px high.
class SpeedMetricCard : public QWidget {
    Q_OBJECT
public:
    SpeedMetricCard(QWidget* parent, QString caption, QColor caption_color, QColor surface, QColor text,
                    QColor secondary);

    void set_value(const QString& value);
    void set_note(const QString& note);
    const QString& value() const { return value_text; }
    const QString& note() const { return note_text; }
    const QString& caption() const { return caption_text; }

    static constexpr int HEIGHT = 145;
    static constexpr int MIN_WIDTH = 160;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_text;
    QColor caption_color, surface, text, secondary;
    QString value_text;
    QString note_text;
};

}  // namespace velmora::ui
