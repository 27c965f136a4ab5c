#pragma once

#include <functional>
#include <string>

#include "ui/widgets/canvas.h"

namespace velmora {
class Colors;
}

namespace velmora::ui {

class DrawKit;

// One remote-assistance program of the assistance page: its icon (or initials
// in a circle of its colour), name, "Télécharger <name>" and the open-download
// button. A left click anywhere on the card runs the command at once.
class RemoteToolCard : public Canvas {
    Q_OBJECT
public:
    RemoteToolCard(QWidget* parent, DrawKit& kit, const Colors& colors, const std::string& name,
                   const std::string& initials, const std::string& color, const QString& download_text,
                   const QString& open_text, std::function<void()> command);
    void redraw();
    bool hover = false, pressed = false;
    // The width the last drawing used (never under the card minimum).
    double drawn_width = 0;
    bool light_theme = false;

private:
    std::string download_text_color() const;

    const Colors& colors;
    std::string name, initials, color;
    QString download_text, open_text;
    std::function<void()> command;
    ImageRef icon;
};

}  // namespace velmora::ui
