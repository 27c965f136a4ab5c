#pragma once

#include <QString>

#include <functional>
#include <map>
#include <string>

class QVBoxLayout;
class QWidget;

namespace velmora {
class Colors;
}

namespace velmora::ui {

class Canvas;

// The icon-font glyph of an icon name (U+E10F for unknown names).
char16_t nav_glyph(const std::string& icon);

// The sidebar's page buttons: drawn canvases with hover and selection. The
// buttons belong to the sidebar frame; a rebuild makes new ones after clear().
class SidebarNav {
public:
    struct NavButton {
        Canvas* canvas = nullptr;
        QString label;
        std::string icon;
    };

    explicit SidebarNav(const Colors& colors) : colors(colors) {}

    // Adds the button of page `key` to `holder`; a press calls `on_press(key)`.
    void add_button(QWidget* sidebar, QVBoxLayout* holder, const std::string& key, const QString& label,
                    const std::string& icon, std::function<void(const std::string&)> on_press);
    // Redraws one button (an unknown key is ignored).
    void draw_nav_button(const std::string& key, bool selected);
    // Forgets the buttons (their widgets are gone with the frame).
    void clear();

    std::map<std::string, NavButton> nav_buttons;
    std::string nav_hover;
    // The key drawn as selected.
    std::string selected;

private:
    void draw_sidebar_icon(Canvas& canvas, const std::string& icon, double x, double y, const QString& color);
    QString color(const char* key) const;

    const Colors& colors;
};

}  // namespace velmora::ui
