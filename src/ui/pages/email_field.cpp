/*
 * Sends every paste into an e-mail field to the on_paste handler instead of QLineEdit's own paste:
 * keyboard routes through paste_keys in keyPressEvent, the middle button through
 * mouseReleaseEvent, and the context menu through its own paste action. Focus changes reach
 * on_focus_in and on_focus_out after the base class has handled them. Drops are refused, and the
 * length is capped at EMAIL_FIELD_LIMIT.
 */
#include "ui/pages/email_field.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

#include "core/online/emails.h"

namespace velmora::ui {

EmailField::EmailField(QWidget* parent) : QLineEdit(parent) {
    setMaxLength(static_cast<int>(online::EMAIL_FIELD_LIMIT));
    // A drop would insert the text untouched, past the paste handler.
    setAcceptDrops(false);
}

bool EmailField::paste_keys(const QKeyEvent* event) {
    // The platform's standard paste sequence is checked first.
    if (event->matches(QKeySequence::Paste)) return true;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl+V with or without Shift (caps lock), and Shift+Insert.
    if (event->key() == Qt::Key_V && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) return true;
    // Shift+Insert counts, but Ctrl+Shift+Insert does not.
    return event->key() == Qt::Key_Insert && (mods & Qt::ShiftModifier) && !(mods & Qt::ControlModifier);
}

void EmailField::keyPressEvent(QKeyEvent* event) {
    if (paste_keys(event)) {
        // The event is accepted and not passed to the base class, so the field never pastes a
        // second time.
        event->accept();
        if (on_paste) on_paste(false);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QMenu* EmailField::make_context_menu() {
    // Our own menu: the standard one's paste would insert the text untouched.
    auto* menu = new QMenu(this);
    const bool selected = hasSelectedText();
    auto add = [&](int index, const char* name, bool enabled, auto run) {
        // A missing text gives an empty label, because value() returns an empty string past the
        // end of the list.
        QAction* action = menu->addAction(menu_texts.value(index));
        action->setObjectName(name);
        action->setEnabled(enabled);
        // Each action calls back into the field; on_paste is read when the action fires, not when
        // the menu is built.
        connect(action, &QAction::triggered, this, run);
    };
    add(0, "edit-cut", selected && !isReadOnly(), [this] { cut(); });
    add(1, "edit-copy", selected, [this] { copy(); });
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Paste is enabled only while the clipboard holds text; the primary selection is not checked
    // here.
    add(2, "edit-paste", !isReadOnly() && clipboard && !clipboard->text().isEmpty(), [this] {
        if (on_paste) on_paste(false);
    });
    add(3, "edit-delete", selected && !isReadOnly(), [this] { del(); });
    menu->addSeparator();
    add(4, "select-all", !text().isEmpty(), [this] { selectAll(); });
    return menu;
}

void EmailField::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = make_context_menu();
    // The menu deletes itself once closed; popup returns at once, so the handler does not wait for
    // a choice.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EmailField::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        if (on_paste) on_paste(true);
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void EmailField::focusInEvent(QFocusEvent* event) {
    // The base class runs first, so the field already has focus when on_focus_in clears a
    // placeholder.
    QLineEdit::focusInEvent(event);
    if (on_focus_in) on_focus_in();
}

void EmailField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The base class runs first, so the field has already lost focus when on_focus_out puts a
    // placeholder back.
    if (on_focus_out) on_focus_out();
}

}  // namespace velmora::ui
