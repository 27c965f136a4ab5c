/*
 * Builds and paints the sidebar's page buttons. add_button puts a fixed-size Canvas for each page
 * in its own margin layout, records it in nav_buttons under the page key, and wires its enter,
 * leave and press callbacks. Every repaint goes through draw_nav_button, which wipes the canvas
 * and draws it again from the palette, nav_hover and the caller's selected flag. Icons come from
 * the glyph font when has_glyph_font() reports one; otherwise draw_sidebar_icon builds them from
 * line and shape items.
 */
#include "ui/shell/sidebar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/app/palette.h"
#include "core/draw/shapes.h"
#include "ui/draw/kit.h"
#include "ui/widgets/canvas.h"

namespace velmora::ui {

namespace {

// Built once on first use and shared by every lookup; "tools" and "wrench" map to the same glyph.
const std::map<std::string, char16_t>& glyphs() {
    static const std::map<std::string, char16_t> table = {
        {"home", 0xE80F},     {"tools", 0xE90F},   {"health", 0xE9D9}, {"system", 0xE977}, {"process", 0xE9F9},
        {"download", 0xE896}, {"network", 0xE774}, {"wrench", 0xE90F}, {"assist", 0xE946},
    };
    return table;
}

}  // namespace

// Unknown names, the empty name included, fall back to one default glyph instead of failing.
char16_t nav_glyph(const std::string& icon) {
    auto found = glyphs().find(icon);
    return found == glyphs().end() ? char16_t(0xE10F) : found->second;
}

QString SidebarNav::color(const char* key) const {
    return QString::fromStdString(colors[key]);
}

// The canvas is 216 × 40, matching the width draw_nav_button paints, and re-adding a key replaces
// its nav_buttons entry. The hover callbacks compare the key with the member selected when the
// event fires, so the selection look stays while hover toggles.
void SidebarNav::add_button(QWidget* sidebar, QVBoxLayout* holder, const std::string& key, const QString& label,
                            const std::string& icon, std::function<void(const std::string&)> on_press) {
    auto* button = new Canvas(sidebar, 216, 40, color("bg"));
    button->setObjectName(QString::fromStdString("nav_" + key));
    button->setFixedHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    auto* wrap = new QHBoxLayout;
    wrap->setContentsMargins(3, 2, 5, 2);
    wrap->addWidget(button);
    holder->addLayout(wrap);
    nav_buttons[key] = NavButton{button, label, icon};
    button->on_enter = [this, key] {
        nav_hover = key;
        draw_nav_button(key, key == selected);
    };
    button->on_leave = [this, key] {
        nav_hover.clear();
        draw_nav_button(key, key == selected);
    };
    // Captures only the key and the caller's callback, not this, so a press just reports the page
    // key.
    button->on_press = [key, on_press = std::move(on_press)](QPointF) { on_press(key); };
    // Painted at once, so the button shows before any hover event.
    draw_nav_button(key, key == selected);
}

// Hover and selection are reset too, so a rebuilt sidebar highlights nothing until the caller
// selects a page again.
void SidebarNav::clear() {
    nav_buttons.clear();
    nav_hover.clear();
    selected.clear();
}

// The selected parameter, not the member of the same name, decides the look, and hover changes
// only an unselected button. Every item is deleted first so repeated redraws never stack. Example:
// a hovered, unselected button gets the card colour mixed with white at 0.05, a soft outline and a
// short accent marker from y 13 to 27. A selected one gets the accent fill, a tall light marker
// from 8 to 32 and white text.
void SidebarNav::draw_nav_button(const std::string& key, bool selected) {
    auto found = nav_buttons.find(key);
    if (found == nav_buttons.end() || !found->second.canvas) return;
    Canvas& c = *found->second.canvas;
    const bool hover = nav_hover == key;
    std::string fill, outline, text, icon;
    if (selected) {
        fill = key == "assistance" ? _mix_color(colors["accent"], colors["warn"], 0.18) : colors["accent"];
        outline = _mix_color(fill, "#ffffff", 0.22);
        text = "#ffffff";
        icon = "#dbeafe";
    } else {
        fill = hover ? _mix_color(colors["card"], "#ffffff", 0.05) : colors["card"];
        outline = hover ? colors["soft_outline"] : colors["bg"];
        text = hover ? colors["text"] : colors["nav_text"];
        icon = _mix_color(colors["accent"], "#ffffff", 0.18);
    }
    const double width = 216;
    c.delete_items("all");
    _rounded_rect(c, 2, 2, width - 2, 38, 10,
                  {{"fill", qs(fill)}, {"outline", qs(outline)}, {"width", 1}, {"tags", "body"}});
    if (selected) {
        _rounded_rect(c, 3, 8, 7, 32, 3, {{"fill", "#bfdbfe"}, {"tags", "marker"}});
    } else if (hover) {
        _rounded_rect(c, 4, 13, 7, 27, 3, {{"fill", color("accent")}, {"tags", "marker"}});
    }
    // With x 22 the icon centre is at 30 (22 + 8), and the west-anchored label starts at 54, so
    // longer labels grow to the right.
    draw_sidebar_icon(c, found->second.icon, 22, 20, qs(icon));
    c.create_text(54, 20,
                  {{"text", found->second.label},
                   {"anchor", "w"},
                   {"fill", qs(text)},
                   {"font", FontDesc{"Segoe UI", 9, "bold"}},
                   {"tags", "label"}});
}

// cx puts the icon centre 8 px right of x, so the glyph path and the drawn pictures share one
// centre.
void SidebarNav::draw_sidebar_icon(Canvas& c, const std::string& icon, double x, double y, const QString& col) {
    const double cx = x + 8;
    if (has_glyph_font()) {
        c.create_text(cx, y,
                      {{"text", QString(QChar(nav_glyph(icon)))},
                       {"fill", col},
                       {"font", FontDesc{"Segoe MDL2 Assets", 13, ""}},
                       {"tags", "icon"}});
        return;
    }
    // The same pictures drawn with items where the glyph font is absent.
    const CanvasOptions line{{"fill", col}, {"width", 1.6}, {"capstyle", "round"}, {"tags", "icon"}};
    // outline draws hollow shapes and solid draws filled ones with no border; all three option
    // sets carry the "icon" tag.
    const CanvasOptions outline{{"outline", col}, {"width", 1.6}, {"tags", "icon"}};
    const CanvasOptions solid{{"fill", col}, {"outline", ""}, {"tags", "icon"}};
    if (icon == "home") {
        c.create_line({cx - 7, y, cx, y - 6, cx + 7, y}, line);
        c.create_line({cx - 5, y - 1, cx - 5, y + 6, cx + 5, y + 6, cx + 5, y - 1}, line);
    } else if (icon == "health") {
        c.create_line({cx - 7, y, cx - 3, y, cx - 1, y - 5, cx + 2, y + 5, cx + 4, y, cx + 7, y}, line);
    } else if (icon == "system") {
        c.create_rectangle(cx - 7, y - 6, cx + 7, y + 3, outline);
        c.create_line({cx - 3, y + 6, cx + 3, y + 6}, line);
    } else if (icon == "process") {
        c.create_rectangle(cx - 6, y + 1, cx - 3, y + 6, solid);
        c.create_rectangle(cx - 1.5, y - 3, cx + 1.5, y + 6, solid);
        c.create_rectangle(cx + 3, y - 6, cx + 6, y + 6, solid);
    } else if (icon == "download") {
        c.create_line({cx, y - 7, cx, y + 3}, line);
        c.create_line({cx - 4, y - 1, cx, y + 3, cx + 4, y - 1}, line);
        c.create_line({cx - 6, y + 6, cx + 6, y + 6}, line);
    } else if (icon == "network") {
        c.create_oval(cx - 7, y - 7, cx + 7, y + 7, outline);
        c.create_oval(cx - 3, y - 7, cx + 3, y + 7, outline);
        c.create_line({cx - 7, y, cx + 7, y}, line);
    } else if (icon == "tools" || icon == "wrench") {
        c.create_line({cx - 5, y + 5, cx + 2, y - 2},
                      CanvasOptions{{"fill", col}, {"width", 2.4}, {"capstyle", "round"}, {"tags", "icon"}});
        c.create_oval(cx, y - 7, cx + 7, y, outline);
    } else if (icon == "assist") {
        c.create_oval(cx - 7, y - 7, cx + 7, y + 7, outline);
        c.create_text(cx, y,
                      {{"text", "?"}, {"fill", col}, {"font", FontDesc{"Segoe UI", 9, "bold"}}, {"tags", "icon"}});
    } else {
        // Any icon name without a picture of its own gets a small filled dot.
        c.create_oval(cx - 3, y - 3, cx + 3, y + 3, solid);
    }
}

}  // namespace velmora::ui
