/*
 * Builds Qt style sheets for the app's named styles. build_style_sheet turns the palette into one
 * sheet whose rules match widgets by their "vstyle" property. set_style writes that property and
 * re-polishes the widget so the matching rule takes effect. label_style_sheet makes a one-off
 * sheet for a single label that is not tied to a style name.
 */
#include "ui/base/styles.h"

#include <QStyle>

namespace velmora::ui {

void set_style(QWidget* widget, const char* style_name) {
    widget->setProperty("vstyle", QString::fromUtf8(style_name));
    widget->setAttribute(Qt::WA_StyledBackground, true);
    // Unpolishing and then polishing makes the style re-read the property selectors; without it, a
    // widget whose vstyle changes would keep its old look. WA_StyledBackground lets plain widgets
    // paint the sheet's background.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

QString label_style_sheet(const QString& background, const QString& foreground, int points, bool bold) {
    // Both colours go into one arg call, so they fill %1 and %2 in a single pass. E.g. ("#111",
    // "#eee", 9, true) gives background #111, colour #eee, 9pt and bold.
    return QString("QLabel { background-color: %1; color: %2; font-size: %3pt; font-weight: %4; }")
        .arg(background, foreground)
        .arg(points)
        .arg(bold ? "bold" : "normal");
}

QString build_style_sheet(const Colors& c) {
    // Looks up a palette entry by key and converts it to a QString, e.g. C("accent") gives the
    // accent colour.
    auto C = [&c](const char* key) { return QString::fromStdString(c[key]); };
    QString fonts = "\"Segoe UI\", \"Noto Sans\", \"DejaVu Sans\"";
    auto frame = [&](const char* name, const char* bg) {
        return QString("QFrame[vstyle=\"%1\"] { background-color: %2; border: none; }\n").arg(name, C(bg));
    };
    auto label = [&](const char* name, const char* bg, const char* fg, int size, bool bold) {
        return QString("QLabel[vstyle=\"%1\"] { background-color: %2; color: %3; font-size: %4pt; font-weight: %5; }\n")
            .arg(name, C(bg), C(fg))
            .arg(size)
            .arg(bold ? "bold" : "normal");
    };
    QString s;
    // The generic type rules come first and the vstyle rules after. An attribute selector is more
    // specific than a bare type selector, so a tagged widget takes its named style over these
    // defaults.
    s += QString("QWidget { font-family: %1; font-size: 10pt; color: %2; }\n").arg(fonts, C("text"));
    s += QString("QFrame, QLabel { background-color: %1; color: %2; }\n").arg(C("panel"), C("text"));
    s += QString("QPushButton { padding: 8px 14px; background-color: %1; color: %2; border: none; }\n"
                 "QPushButton:hover, QPushButton:focus { background-color: %3; color: #ffffff; }\n"
                 "QPushButton:disabled { color: %4; }\n")
             .arg(C("card_soft"), C("text"), C("accent"), C("muted"));
    s += QString("QPushButton[vstyle=\"Accent.TButton\"] { font-size: 9pt; font-weight: bold; padding: 7px 12px; "
                 "background-color: %1; color: #ffffff; }\n"
                 "QPushButton[vstyle=\"Accent.TButton\"]:hover { background-color: %2; }\n")
             .arg(C("accent"), C("accent_hover"));
    s += QString("QScrollBar:vertical { background: %1; width: 12px; border: none; }\n"
                 "QScrollBar:horizontal { background: %2; height: 12px; border: none; }\n"
                 "QScrollBar::handle { background: %3; min-height: 20px; min-width: 20px; }\n")
             .arg(C("panel"), C("card"), C("card_soft"));
    // Each frame style sets one palette background and removes the border, e.g. Card.TFrame gets
    // the "card" colour and Root.TFrame gets "bg".
    s += frame("Root.TFrame", "bg") + frame("Header.TFrame", "bg") + frame("Panel.TFrame", "panel") +
         frame("Card.TFrame", "card") + frame("SoftCard.TFrame", "card_soft");
    s += label("Title.TLabel", "bg", "text", 20, true);
    s += label("BrandPrimary.TLabel", "bg", "text", 19, true);
    s += label("BrandAccent.TLabel", "bg", "accent", 19, true);
    s += label("Subtitle.TLabel", "bg", "muted", 8, false);
    s += label("CardTitle.TLabel", "card", "text", 10, true);
    s += label("CardText.TLabel", "card", "subtext", 8, false);
    s += label("PanelText.TLabel", "panel", "subtext", 9, false);
    s += label("Status.TLabel", "bg", "accent", 9, false);
    // %3 and %4 each appear twice, so the selection properties and the item:selected rule use the
    // same accent background and selected-text colour.
    s += QString("QTreeView, QTreeWidget { background-color: %1; color: %2; font-size: 9pt; border: none; "
                 "selection-background-color: %3; selection-color: %4; }\n"
                 "QTreeView::item { height: 34px; }\n"
                 "QTreeView::item:selected { background-color: %3; color: %4; }\n"
                 "QHeaderView::section { background-color: %5; color: %2; font-size: 9pt; font-weight: bold; "
                 "padding: 10px; border: none; }\n")
             .arg(C("input"), C("text"), C("accent"), C("selected_text"), C("card_soft"));
    s += QString("QLineEdit { background-color: %1; color: %2; padding: 8px; border: none; }\n").arg(C("input"), C("text"));
    return s;
}

}  // namespace velmora::ui
