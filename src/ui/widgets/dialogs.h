#pragma once

#include <QString>
#include <QStringList>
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
    // Several files at once, in the order the dialog gives them; empty: cancelled.
    virtual QStringList open_files(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QString choose_folder(QWidget* parent, const QString& title) = 0;
    // `default_suffix` (".pdf") is added to a name typed without a suffix.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                              const QString& default_suffix = {}) = 0;
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& prompt,
                                            const QString& initial) = 0;
};

// `path` with `suffix` (".pdf" or "pdf") added when its file name has no suffix, as
// a save dialog with a default suffix does; an empty path stays empty.
QString with_default_suffix(const QString& path, const QString& suffix);

// The real dialogs of the toolkit.
class QtDialogs : public Dialogs {
public:
    void info(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    QString open_file(QWidget* parent, const QString& title, const QString& filter) override;
    QStringList open_files(QWidget* parent, const QString& title, const QString& filter) override;
    QString choose_folder(QWidget* parent, const QString& title) override;
    QString save_file(QWidget* parent, const QString& title, const QString& suggested, const QString& filter,
                      const QString& default_suffix = {}) override;
    std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& prompt,
                                    const QString& initial) override;
};

}  // namespace velmora::ui
