#pragma once

// Header-only so that the Qt-free testing library stays free of Qt.
#include <QString>

#include <deque>
#include <optional>
#include <vector>

#include "ui/widgets/dialogs.h"

namespace velmora::testing {

// Records every question and answers from scripted queues (defaults: "no",
// cancelled file dialogs, cancelled prompts).
class ScriptedDialogs : public ui::Dialogs {
public:
    struct Shown {
        QString kind, title, text;
    };
    std::vector<Shown> shown;
    std::deque<bool> yes_no_answers;
    std::deque<QString> file_answers;
    std::deque<QStringList> files_answers;  // open_files
    // What the last save dialog offered: the suggested name and the default suffix.
    QString last_suggested, last_suffix;
    std::deque<std::optional<QString>> text_answers;

    void info(QWidget*, const QString& title, const QString& text) override { shown.push_back({"info", title, text}); }
    void warning(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"warning", title, text});
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"error", title, text});
    }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        shown.push_back({"yes_no", title, text});
        if (yes_no_answers.empty()) return false;
        bool answer = yes_no_answers.front();
        yes_no_answers.pop_front();
        return answer;
    }
    QString open_file(QWidget*, const QString& title, const QString&) override { return next_file("open_file", title); }
    QString choose_folder(QWidget*, const QString& title) override { return next_file("choose_folder", title); }
    QStringList open_files(QWidget*, const QString& title, const QString&) override {
        shown.push_back({"open_files", title, {}});
        if (files_answers.empty()) return {};
        QStringList answer = files_answers.front();
        files_answers.pop_front();
        return answer;
    }
    // The suggested path is recorded as the text. A scripted name typed without
    // a suffix gets the default suffix, as in the real dialog.
    QString save_file(QWidget*, const QString& title, const QString& suggested, const QString&,
                      const QString& default_suffix = {}) override {
        last_suggested = suggested;
        last_suffix = default_suffix;
        return ui::with_default_suffix(next_file("save_file", title, suggested), default_suffix);
    }
    std::optional<QString> ask_text(QWidget*, const QString& title, const QString& prompt, const QString&) override {
        shown.push_back({"ask_text", title, prompt});
        if (text_answers.empty()) return std::nullopt;
        // Read out as text: copying the optional itself trips GCC 12's -Wmaybe-uninitialized.
        const bool typed = text_answers.front().has_value();
        const QString answer = typed ? *text_answers.front() : QString();
        text_answers.pop_front();
        if (!typed) return std::nullopt;
        return answer;
    }

private:
    QString next_file(const char* kind, const QString& title, const QString& text = {}) {
        shown.push_back({kind, title, text});
        if (file_answers.empty()) return {};
        QString answer = file_answers.front();
        file_answers.pop_front();
        return answer;
    }
};

}  // namespace velmora::testing
