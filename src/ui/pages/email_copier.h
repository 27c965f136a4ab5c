#pragma once

#include <QPointer>
#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "ui/pages/page.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace velmora::ui {

class EmailField;
class SoftButton;

// The e-mail copier page (outils): up to nine addresses the user types often,
// each copied with one click and kept in the settings' `emails` list when the
// user saves.
class EmailCopierPage : public Page {
public:
    explicit EmailCopierPage(PageHost& host) : app(host) {}

    void build(QFrame* page) override;
    // Saves silently so that typed rows survive the rebuild; a failed write
    // keeps them in memory for the next build instead.
    void before_rebuild() override;

    // A new row, unless nine are there: the value, or the placeholder when
    // `placeholder` (its text, or the example address when empty).
    void add_email_row(const QString& value, bool placeholder = false, const QString& placeholder_text = {});
    void remove_email_row(EmailField* entry);
    void refresh_email_restore_button();
    void set_email_placeholder(EmailField* entry);
    void clear_email_placeholder(EmailField* entry);
    void restore_email_placeholder(EmailField* entry);
    // Empty while the placeholder shows, else the trimmed text.
    QString get_email_value(const EmailField* entry) const;
    // The one paste of every route: the clipboard (or the selection) cleaned and
    // put in place of the selected text.
    void paste_email(EmailField* entry, bool selection = false);
    void copy_text(const QString& value);
    // Stores the rows' values; true when they reached the disk. A failure says
    // why (unless silent) and keeps the rows.
    bool save_emails(bool silent);
    void show_email_feedback(const std::string& key);
    void clear_email_copy_feedback();

    // How long a feedback stays (tests shorten it).
    int feedback_clear_ms = 10000;

    std::vector<QPointer<EmailField>> email_entries;
    QPointer<QLabel> email_copy_feedback;
    QPointer<QTimer> feedback_timer;
    QPointer<QFrame> email_rows_frame;
    QPointer<QFrame> email_restore_slot;
    QPointer<SoftButton> restore_button;
    bool email_rows_initializing = false;

private:
    void apply_look(EmailField* entry, bool placeholder);

    PageHost& app;
    QVBoxLayout* rows_layout = nullptr;
    // The rows of a rebuild whose silent save failed.
    std::optional<std::vector<std::string>> unsaved_rows;
};

}  // namespace velmora::ui
