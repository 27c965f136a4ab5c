/*
 * A clickable canvas row 34 px high, drawn from the palette: a rounded body, the name in the
 * accent colour at x 14, the description at x 138, and an arrow anchored 16 px from the right
 * edge. Enter and leave events set the hover flag and redraw to recolour the body. A press, or
 * Return, Enter or Space, runs the command.
 */
#include "ui/pages/software_link_row.h"

#include "core/app/palette.h"
#include "core/draw/shapes.h"
#include "core/online/assistance_drawing.h"
#include "ui/draw/kit.h"

namespace velmora::ui {

namespace {
constexpr int ROW_HEIGHT = 34;
}

// The canvas starts at the link row's minimum width; the height is fixed by setFixedHeight below.
SoftwareLinkRow::SoftwareLinkRow(QWidget* parent, const Colors& palette, const QString& name_in,
                                 const QString& description_in, std::function<void()> command_in)
    : Canvas(parent, static_cast<int>(online::LINK_ROW_MIN_WIDTH), ROW_HEIGHT, qs(palette["card"])),
      colors(palette),
      name(name_in),
      description(description_in),
      command(std::move(command_in)) {
    setFixedHeight(ROW_HEIGHT);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(name);
    on_resize = [this] { redraw(); };
    on_enter = [this] {
        hover = true;
        redraw();
    };
    on_leave = [this] {
        hover = false;
        redraw();
    };
    on_press = [this](QPointF) {
        // The command is copied before it runs, so the call does not rely on the member staying in
        // place while it runs; an empty command is skipped.
        if (const std::function<void()> run = command) run();
    };
    on_key = [this](int key) {
        // The keys reuse the press handler with an empty point, because the handler ignores the
        // position.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) on_press(QPointF());
    };
    redraw();
}

void SoftwareLinkRow::redraw() {
    // Before layout the width can be 1 or less, so the configured width stands in. link_row_width
    // then gives the width used, and drawn_width records it.
    const double w = online::link_row_width(width() > 1 ? width() : configured_width());
    drawn_width = w;
    retained_draw(this, [&] {
        delete_items("all");
        // Hovering tints the body 16 % toward the accent and switches its outline from the line
        // colour to the accent.
        const std::string fill = hover ? _mix_color(colors["card_soft"], colors["accent"], 0.16) : colors["card_soft"];
        const std::string outline = hover ? colors["accent"] : colors["line"];
        _rounded_rect(*this, 1, 1, w - 2, 32, 9, {{"fill", qs(fill)}, {"outline", qs(outline)}, {"tags", "body"}});
        create_text(14, 17,
                    {{"text", name},
                     {"anchor", "w"},
                     {"fill", qs(colors["accent"])},
                     {"font", FontDesc{"Segoe UI", 8, "bold"}}});
        create_text(138, 17,
                    {{"text", description},
                     {"anchor", "w"},
                     {"fill", qs(colors["text"])},
                     {"font", FontDesc{"Segoe UI", 8, ""}}});
        create_text(w - 16, 17,
                    {{"text", QString::fromUtf8("↗")},
                     {"anchor", "e"},
                     {"fill", qs(colors["accent_hover"])},
                     {"font", FontDesc{"Segoe UI", 10, "bold"}},
                     {"tags", "arrow"}});
    });
}

}  // namespace velmora::ui
