#pragma once

#include <functional>
#include <string>

#include "ui/widgets/canvas.h"

namespace velmora {
class Colors;
}

namespace velmora::ui {

// One of the maker's programs on the assistance page: name, description and an
// arrow; a left click runs the command.
class SoftwareLinkRow : public Canvas {
    Q_OBJECT
public:
    SoftwareLinkRow(QWidget* parent, const Colors& colors, const QString& name, const QString& description,
                    std::function<void()> command);
    void redraw();
    bool hover = false;
    double drawn_width = 0;

private:
    const Colors& colors;
    QString name, description;
    std::function<void()> command;
};

}  // namespace velmora::ui
