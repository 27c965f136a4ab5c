#pragma once

#include <QLineEdit>
#include <QStringList>

#include <functional>

class QMenu;

namespace velmora::ui {

// The text field of an e-mail row. It shows a grey placeholder as its own text
// (with a flag), and every paste route (the paste shortcut, Ctrl+V in either
// case, Shift+Insert, the context menu, the middle button's selection) goes to
// one handler instead of the field's own paste.
class EmailField : public QLineEdit {
    Q_OBJECT
public:
    explicit EmailField(QWidget* parent = nullptr);

    bool placeholder = false;
    QString placeholder_text;

    // The handler of every paste; `selection` when the text comes from the
    // primary selection (middle button) rather than the clipboard.
    std::function<void(bool selection)> on_paste;
    std::function<void()> on_focus_in, on_focus_out;

    // The context menu's texts: cut, copy, paste, delete, select all.
    QStringList menu_texts = {"Couper", "Copier", "Coller", "Supprimer", "Tout sélectionner"};
    // The context menu, whose paste (named "edit-paste") goes to on_paste; the
    // caller owns it.
    QMenu* make_context_menu();
    // Whether `event` asks for a paste by one of the keyboard routes.
    static bool paste_keys(const class QKeyEvent* event);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace velmora::ui
