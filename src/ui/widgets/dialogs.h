#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace velmora::ui {

// Every message box, file dialog and prompt of the program goes through this, so
// tests can script the answers and read the questions.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void info(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // Empty result: cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QString choose_folder(QWidget* parent, const QString& title) = 0;
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suggested, const QString& filter) = 0;
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& prompt,
                                            const QString& initial) = 0;
};

// The real dialogs of the toolkit.
class QtDialogs : public Dialogs {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    QString open_file(QWidget* parent, const QString& title, const QString& filter) override;
    QString choose_folder(QWidget* parent, const QString& title) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suggested, const QString& filter) override;
    std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& prompt,
                                    const QString& initial) override;
};

}  // namespace velmora::ui
