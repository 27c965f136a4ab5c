#pragma once

#include <QString>
#include <QWidget>

#include "core/app/palette.h"

namespace velmora::ui {

// The style sheet of the named styles, always from the current palette. Widgets
// carry their style name in the "vstyle" property ("Card.TFrame", "Title.TLabel").
QString build_style_sheet(const Colors& colors);

// A label's own sheet: background, text colour, size in points, bold or not.
QString label_style_sheet(const QString& background, const QString& foreground, int points, bool bold);

// Tags a widget with a style name.
void set_style(QWidget* widget, const char* style_name);

}  // namespace velmora::ui
