/*
 * Builds the common frame of the tool windows and offers factory helpers for buttons, entries and
 * trees. The frame is a top-level window with the tool style sheet, a title, a subtitle and one
 * content card whose layout the caller fills. _window first fits the window to the screen. Two
 * posted steps later it grows the window to the filled card's size hint and places it again, so
 * callers add their widgets before the event loop next runs.
 */
#include "ui/tools/tool_kit.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "core/app/constants.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {

const char* FONTS = "\"Segoe UI\", \"Noto Sans\", \"DejaVu Sans\"";

// Falls back to the primary screen when the parent is null or has no screen, and to a 1920×1080
// size when there is no screen at all.
QSize screen_size_of(const QWidget* parent) {
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1920, 1080);
}

QPoint screen_origin_of(const QWidget* parent) {
    QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry().topLeft() : QPoint(0, 0);
}

// The geometry's x and y are offsets within the screen; adding the screen origin places the window
// on the parent's monitor when there are several.
void apply(QWidget* window, const WindowGeometry& g, QPoint origin) {
    window->setMinimumSize(g.min_width, g.min_height);
    window->resize(g.width, g.height);
    window->move(origin + QPoint(g.x, g.y));
}

}  // namespace

// One arg() call fills %1 to %9, each marker from its argument in order; %9, the font list,
// applies to every widget.
QString tool_style_sheet() {
    return QString(
               "QWidget#tool_window, QFrame#tool_shell { background-color: %1; }\n"
               "QWidget { font-family: %9; font-size: 9pt; color: %3; }\n"
               "QFrame, QLabel { background-color: transparent; color: %3; border: none; }\n"
               "QLabel#tool_title { color: %3; font-size: 18pt; font-weight: bold; }\n"
               "QLabel#tool_subtitle { color: %4; font-size: 9pt; font-weight: normal; }\n"
               "QFrame#tool_card { background-color: %2; border: 1px solid %5; }\n"
               "QLineEdit { background-color: %6; color: %3; border: none; padding: 6px; "
               "selection-background-color: %7; font-size: 9pt; }\n"
               "QCheckBox, QRadioButton { background-color: transparent; color: %3; }\n"
               "QPushButton { background-color: %8; color: %3; border: none; padding: 6px 12px; }\n"
               "QScrollBar:vertical { background: %6; width: 12px; border: none; }\n"
               "QScrollBar:horizontal { background: %6; height: 12px; border: none; }\n"
               "QScrollBar::handle { background: %5; min-height: 20px; min-width: 20px; }\n")
        .arg(BG, CARD, TEXT, MUTED, LINE, FIELD_BG, BLUE, HEADING_BG, FONTS);
}

ToolWindow _window(QWidget* parent, const QString& title, const QString& subtitle, int width,
                   std::optional<int> min_height, std::optional<QSize> screen) {
    // A given screen size is used with origin (0,0) in place of the real screen.
    const QSize screen_size = screen.value_or(screen_size_of(parent));
    const QPoint origin = screen ? QPoint(0, 0) : screen_origin_of(parent);

    auto* window = new QWidget(parent, Qt::Window);
    window->setObjectName("tool_window");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_StyledBackground, true);
    window->setWindowTitle(QString::fromUtf8(APP_NAME) + QString::fromUtf8(" \u2014 ") + title);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, QColor(BG));
    pal.setColor(QPalette::WindowText, QColor(TEXT));
    window->setPalette(pal);
    window->setStyleSheet(tool_style_sheet());

    // fit_window works out size, minimum and position from the requested width and optional
    // minimum height against the screen; this fitted geometry is also the base for the later
    // growth.
    const WindowGeometry fitted = fit_window(width, min_height, screen_size.width(), screen_size.height());
    apply(window, fitted, origin);

    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* shell = new QFrame(window);
    shell->setObjectName("tool_shell");
    shell->setAttribute(Qt::WA_StyledBackground, true);
    outer->addWidget(shell);
    auto* column = new QVBoxLayout(shell);
    column->setContentsMargins(S3, S3, S3, S3);
    column->setSpacing(0);

    auto* heading = new QLabel(title, shell);
    heading->setObjectName("tool_title");
    heading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(heading);
    auto* sub = new QLabel(subtitle, shell);
    sub->setObjectName("tool_subtitle");
    sub->setWordWrap(true);
    column->addSpacing(3);
    column->addWidget(sub);
    column->addSpacing(S3);

    auto* card = new QFrame(shell);
    card->setObjectName("tool_card");
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto* inside = new QVBoxLayout(card);
    inside->setContentsMargins(S3, S3, S3, S3);
    inside->setSpacing(S1);
    column->addWidget(card, 1);

    // Once the caller has filled the card: grow to the content, centred again. Widgets
    // added to a shown window are shown by a posted event of their own, which runs
    // after a first posted step; the size is taken one step later, when they count.
    QPointer<QFrame> shell_ref(shell);
    // window is captured raw, but both timers use window as their context, so neither fires after
    // it is deleted; the shell is checked through its own QPointer.
    auto grow = [window, shell_ref, fitted, screen_size, origin] {
        if (!shell_ref) return;
        const QSize wanted = shell_ref->sizeHint();
        const WindowGeometry grown =
            grow_to_content(fitted, wanted.width(), wanted.height(), screen_size.width(), screen_size.height());
        apply(window, grown, origin);
    };
    QTimer::singleShot(0, window, [window, grow] { QTimer::singleShot(0, window, grow); });

    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus(Qt::ActiveWindowFocusReason);
    // The caller gets the window, the card, the card's layout and the fitted geometry, but no
    // ownership: the window deletes itself when closed.
    return {window, card, inside, fitted};
}

ToolButton* _button(QWidget* parent, const QString& text, std::function<void()> command, const std::string& color,
                    double width) {
    return new ToolButton(parent, text, std::move(command), color, width);
}

// With a variable, the entry starts from its value and the two stay in sync both ways; the
// equality check breaks the setText → textChanged → set → changed echo.
QLineEdit* _entry(QWidget* parent, TextVariable* variable, int width) {
    auto* entry = new QLineEdit(parent);
    entry->setFrame(false);
    entry->setStyleSheet(QString("QLineEdit { background-color: %1; color: %2; border: none; padding: 6px; "
                                 "font-family: %3; font-size: 9pt; }")
                             .arg(FIELD_BG, TEXT, FONTS));
    // The font is set on the widget as well as in the style sheet because the minimum width is
    // measured with this font: with a 7 px digit and width 20, the minimum is 7·20+12 = 152 px.
    QFont font = entry->font();
    font.setFamilies({"Segoe UI", "Noto Sans", "DejaVu Sans"});
    font.setPointSize(9);
    entry->setFont(font);
    // `width` characters of the average digit, as a text entry measures itself.
    entry->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QLatin1Char('0')) * width + 12);
    if (variable) {
        entry->setText(variable->get());
        QObject::connect(entry, &QLineEdit::textChanged, variable, &TextVariable::set);
        QObject::connect(variable, &TextVariable::changed, entry, [entry](const QString& text) {
            if (entry->text() != text) entry->setText(text);
        });
    }
    return entry;
}

ToolTree* _tree(QWidget* parent, const std::vector<std::string>& columns, const std::map<std::string, QString>& headings,
                const std::map<std::string, int>& widths) {
    return new ToolTree(parent, columns, headings, widths);
}

}  // namespace velmora::ui
