/*
 * Shows one program record in a non-modal dialog that deletes itself when closed. It holds a
 * word-wrapped heading, a read-only wrapped body with a drawn scrollbar, and copy and close
 * buttons. The construction reads the remembered placement from a file in the data folder. Move
 * and resize events then record the normal-state geometry while the window is shown. The
 * destructor writes that geometry back atomically, but only if something was recorded.
 */
#include "ui/pages/software_info_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "core/app/config.h"
#include "core/app/palette.h"
#include "core/app/placement.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/modern_vertical_scrollbar.h"

namespace velmora::ui {

using uninstaller::INFO_PLACEMENT_FILE;

SoftwareInfoWindow::SoftwareInfoWindow(QWidget* parent, uninstaller::ProgramRecord record_in, const Colors& colors,
                                       bool dark_theme, std::filesystem::path data_dir_in, const WorkArea* work_area)
    : QDialog(parent), record(std::move(record_in)), data_dir(std::move(data_dir_in)) {
    // Closing destroys the window, so the destructor, and with it the placement write, runs on
    // every close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName("software_info_window");
    setWindowTitle(QString::fromUtf8("Informations sur le logiciel"));
    setMinimumSize(uninstaller::INFO_MIN_WIDTH, uninstaller::INFO_MIN_HEIGHT);
    resize(uninstaller::INFO_DEFAULT_WIDTH, uninstaller::INFO_DEFAULT_HEIGHT);
    const QString bg = QString::fromStdString(colors["bg"]);
    const QString panel = QString::fromStdString(colors["panel"]);
    // The panel colour frames the window, and the darker or lighter bg colour sits behind the
    // text.
    setStyleSheet(QString("QDialog#software_info_window { background-color: %1; }").arg(panel));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(0);
    heading = new QLabel(QString::fromStdString(record.name), this);
    heading->setObjectName("software_info_heading");
    heading->setWordWrap(true);
    // Long program names wrap onto further lines instead of widening the dialog past 590 px.
    heading->setMaximumWidth(590);
    heading->setStyleSheet(QString("QLabel { background-color: %1; color: %2; font-family: \"Segoe UI\"; "
                                   "font-size: 15pt; font-weight: bold; }")
                               .arg(panel, QString::fromStdString(colors["text"])));
    layout->addWidget(heading);
    layout->addSpacing(16);

    auto* text_row = new QHBoxLayout;
    text_row->setSpacing(0);
    body = new QPlainTextEdit(this);
    body->setObjectName("software_info_body");
    body->setReadOnly(true);
    body->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Lines wrap, so there is nothing to scroll sideways.
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setFrameShape(QFrame::NoFrame);
    body->setPlainText(QString::fromStdString(uninstaller::information_body(record)));
    body->setStyleSheet(QString("QPlainTextEdit { background-color: %1; color: %2; font-family: \"Segoe UI\"; "
                                "font-size: 10pt; padding: 10px; border: none; }")
                            .arg(bg, dark_theme ? "#ffffff" : "#172033"));
    text_row->addWidget(body, 1);
    auto* scrollbar = new ModernVerticalScrollbar(this, {}, colors, bg);
    // The drawn scrollbar takes its range and position from the body's own vertical scrolling.
    scrollbar->follow(body);
    text_row->addWidget(scrollbar);
    layout->addLayout(text_row, 1);
    layout->addSpacing(16);

    auto* footer = new QHBoxLayout;
    auto* copy = new ActionButton(
        this, QString::fromUtf8("Copier les informations"), [this] { copy_information(); }, colors, false, 210);
    copy->setObjectName("software_info_copy");
    auto* close_button = new ActionButton(
        this, QString::fromUtf8("Fermer"), [this] { close(); }, colors, true, 120);
    close_button->setObjectName("software_info_close");
    for (ActionButton* button : {copy, close_button}) {
        // A minimum width of each button's configured width keeps the footer layout from squeezing
        // the labels.
        button->setMinimumWidth(button->configured_width());
        // The buttons' background is set to the panel colour, so their surroundings match the
        // dialog.
        button->configure({{"bg", panel.toStdString()}});
    }
    footer->addWidget(copy);
    footer->addStretch(1);
    footer->addWidget(close_button);
    layout->addLayout(footer);

    // The remembered placement, fitted into the work area. Only moves and
    // resizes made while the window is shown are recorded afterwards.
    if (const Result<std::string> text = read_file(data_dir / INFO_PLACEMENT_FILE)) {
        // When the restore gives no geometry, the default size set above is kept. These calls run
        // before the window is shown, so they are not recorded.
        if (auto g = uninstaller::restore_information_placement(*text, work_area)) {
            resize(g->width, g->height);
            move(g->x, g->y);
        }
    }
}

SoftwareInfoWindow::~SoftwareInfoWindow() {
    // A window that was never moved or resized leaves the stored file as it was.
    if (!recorded_placement) return;
    try {
        // The atomic write replaces the file as a whole, so a failed write cannot leave half a
        // placement behind.
        write_file_atomic(data_dir / INFO_PLACEMENT_FILE, uninstaller::information_placement_text(*recorded_placement));
    } catch (...) {
        // The placement is a convenience; a read-only folder costs nothing else.
    }
}

void SoftwareInfoWindow::copy_information() {
    // The clipboard can be null; the copy is then skipped.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(uninstaller::information_clipboard_text(record)));
}

void SoftwareInfoWindow::record_placement() {
    // Only normal-state geometry is kept, so a later restore never reopens the window at a
    // minimized, maximized or full-screen size.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    // Widths of 100 px or less are not recorded.
    if (width() <= 100) return;
    recorded_placement = uninstaller::WindowGeometry{width(), height(), x(), y()};
}

void SoftwareInfoWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    // Visibility is checked because the constructor's resize and move also raise these events
    // before the window is shown.
    if (isVisible()) record_placement();
}

void SoftwareInfoWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (isVisible()) record_placement();
}

}  // namespace velmora::ui
