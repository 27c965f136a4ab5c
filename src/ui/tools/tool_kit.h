#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QSize>
#include <QVBoxLayout>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/tools/tool_kit.h"
#include "ui/tools/tool_button.h"
#include "ui/tools/tool_tree.h"
#include "ui/widgets/text_variable.h"

namespace velmora::ui {

using tools::_lighten;
using tools::_run;

// A tool window and the card its caller fills.
struct ToolWindow {
    QWidget* window = nullptr;
    QFrame* content = nullptr;     // the card, with the card's 21 px margins
    QVBoxLayout* layout = nullptr;  // the card's layout, where the caller adds widgets
    tools::WindowGeometry fitted;  // the first placement, before growing to the content
};

// A dark top-level window of the tool kit, child of `parent` (the main window, whose
// rebuild closes it): titled "Velmora — <title>", golden-ratio height, fitted to and
// centred on the screen, and grown to its content once the caller has filled it. The
// window is deleted when closed. `screen` is the screen size to fit on; by default the
// size of the parent's screen.
ToolWindow _window(QWidget* parent, const QString& title, const QString& subtitle, int width = 920,
                   std::optional<int> min_height = std::nullopt, std::optional<QSize> screen = std::nullopt);

// The kit's drawn button, `width` in characters.
ToolButton* _button(QWidget* parent, const QString& text, std::function<void()> command,
                    const std::string& color = tools::BLUE, double width = 18);

// A flat dark text entry `width` characters wide, bound both ways to `variable` when given.
QLineEdit* _entry(QWidget* parent, TextVariable* variable = nullptr, int width = 40);

// A dark table showing headings only.
ToolTree* _tree(QWidget* parent, const std::vector<std::string>& columns, const std::map<std::string, QString>& headings,
                const std::map<std::string, int>& widths);

// The style sheet of a tool window: the fixed dark palette, whatever the program's theme.
QString tool_style_sheet();

}  // namespace velmora::ui
