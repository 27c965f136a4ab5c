/*
 * Implements the dialog interface with the toolkit's modal message boxes, file dialogs and text
 * prompt; each call blocks until the user answers. A cancelled file dialog yields an empty string
 * or list, and a cancelled prompt yields nullopt. save_file passes its result through
 * with_default_suffix, so a typed name without a suffix still gets one.
 */
#include "ui/widgets/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

namespace velmora::ui {

QString with_default_suffix(const QString& path, const QString& suffix) {
    // The path comes back unchanged when it is empty, when no suffix is given, or when its file
    // name already has one: "report" with ".pdf" or "pdf" becomes "report.pdf", while "report.txt"
    // stays as it is.
    if (path.isEmpty() || suffix.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return suffix.startsWith('.') ? path + suffix : path + '.' + suffix;
}

void QtDialogs::info(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}
void QtDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}
void QtDialogs::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}
bool QtDialogs::ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    // Any answer other than Yes gives false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
QString QtDialogs::open_file(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, {}, filter);
}
QStringList QtDialogs::open_files(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, title, {}, filter);
}
QString QtDialogs::choose_folder(QWidget* parent, const QString& title) {
    return QFileDialog::getExistingDirectory(parent, title);
}
QString QtDialogs::save_file(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                             const QString& default_suffix) {
    // An instance rather than getSaveFileName: only it takes a default suffix.
    QFileDialog dialog(parent, title, suggested, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    QString suffix = default_suffix;
    // The dialog takes the suffix without its dot, so ".pdf" becomes "pdf" here; the untouched
    // default_suffix still goes to with_default_suffix below, which accepts either form.
    if (suffix.startsWith('.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    // Cancelling gives an empty string, the interface's sign for a cancelled dialog.
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    // The suffix again, for platform dialogs that ignore the setting.
    return chosen.isEmpty() ? QString() : with_default_suffix(chosen.front(), default_suffix);
}
std::optional<QString> QtDialogs::ask_text(QWidget* parent, const QString& title, const QString& prompt,
                                           const QString& initial) {
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
    // The ok flag tells a cancel apart from accepted empty text; accepted empty text returns an
    // empty string, not nullopt.
    if (!ok) return std::nullopt;
    return text;
}

}  // namespace velmora::ui
