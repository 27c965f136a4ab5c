/*
 * Runs the e-mail copier page: a card holding up to MAX_EMAIL_ROWS rows, each an EmailField with
 * Copy and Remove buttons, and a bottom row with a feedback label, a "+" button and Save. Rows are
 * filled from rows kept in memory after a failed silent save, otherwise from the settings' emails
 * list, otherwise from the placeholder examples. A field that shows its placeholder holds it as
 * real text with the placeholder flag set, so every reader goes through get_email_value, which
 * returns empty for such a field. Saving and copying report through the feedback label, which a
 * single-shot timer clears.
 */
#include "ui/pages/email_copier.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app/config.h"
#include "core/app/constants.h"
#include "core/app/palette.h"
#include "core/app/text_util.h"
#include "core/app/texts.h"
#include "core/online/emails.h"
#include "ui/base/app_services.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/pages/email_field.h"
#include "ui/widgets/dialogs.h"

namespace velmora::ui {

namespace {

constexpr const char* PLACEHOLDER_COLOR = "#6b7280";

// Drops a widget that may be the one whose event is being handled: hidden now,
// deleted once the event is over.
void discard(QWidget* widget) {
    if (!widget) return;
    widget->hide();
    // Unparenting removes the widget from its parent's layout at once, so the gap closes now even
    // though deletion waits.
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

void EmailCopierPage::before_rebuild() {
    // A page never built has no rows to save: saving then would empty the list.
    if (rows_layout && !save_emails(true)) {
        // The kept values pass through the same emails_to_save filter that a save would apply.
        std::vector<std::string> values;
        for (const auto& entry : email_entries) {
            if (entry) values.push_back(get_email_value(entry).toStdString());
        }
        unsaved_rows = online::emails_to_save(values);
    }
    // The widgets go away with the page, so every handle is dropped; rows_layout is a plain
    // pointer and would otherwise dangle.
    email_entries.clear();
    email_copy_feedback = nullptr;
    feedback_timer = nullptr;
    email_rows_frame = nullptr;
    email_restore_slot = nullptr;
    restore_button = nullptr;
    rows_layout = nullptr;
}

void EmailCopierPage::build(QFrame* page) {
    // Clears any rows left over when build runs without a prior before_rebuild.
    email_entries.clear();
    const QString card_color = app.color("card");

    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    auto* card = new QFrame(page);
    card->setObjectName("email_card");
    set_style(card, "Card.TFrame");
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);

    auto* title = new QLabel(app.tq("email_title"), card);
    set_style(title, "CardTitle.TLabel");
    title->setStyleSheet(label_style_sheet(card_color, app.color("text"), 12, true));
    column->addWidget(title);
    column->addSpacing(7);

    email_rows_frame = new QFrame(card);
    email_rows_frame->setObjectName("email_rows");
    set_style(email_rows_frame, "Card.TFrame");
    rows_layout = new QVBoxLayout(email_rows_frame);
    rows_layout->setContentsMargins(0, 0, 0, 0);
    rows_layout->setSpacing(4);
    column->addWidget(email_rows_frame);
    column->addStretch(1);

    // The bottom row: feedback at the left, "+" and Save at the right.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 8, 0, 0);
    bottom->setSpacing(0);
    email_copy_feedback = new QLabel(card);
    email_copy_feedback->setObjectName("email_feedback");
    email_copy_feedback->setStyleSheet(label_style_sheet(card_color, app.color("good"), 9, true));
    feedback_timer = new QTimer(email_copy_feedback);
    feedback_timer->setSingleShot(true);
    QObject::connect(feedback_timer, &QTimer::timeout, email_copy_feedback, [this] { clear_email_copy_feedback(); });
    bottom->addWidget(email_copy_feedback, 1);
    email_restore_slot = new QFrame(card);
    email_restore_slot->setObjectName("email_restore_slot");
    set_style(email_restore_slot, "Card.TFrame");
    email_restore_slot->setFixedSize(38, 28);
    bottom->addWidget(email_restore_slot);
    bottom->addSpacing(6);
    auto* save = new SoftButton(
        card, app.tq("save"), app.colors()["accent"], [this] { save_emails(false); }, 104, 28, {}, &app.colors());
    save->setObjectName("email_save");
    bottom->addWidget(save);
    column->addLayout(bottom);

    // While this flag is set, refresh_email_restore_button creates no "+" button, so the
    // add_email_row calls below do not each create and discard one; the single refresh at the end
    // does it.
    email_rows_initializing = true;
    std::vector<std::string> rows;
    // Rows kept from a failed save take priority over the settings and are used only once, since
    // the optional is reset.
    if (unsaved_rows) {
        rows = std::move(*unsaved_rows);
        unsaved_rows.reset();
    } else {
        rows = online::restore_emails(app.settings().get("emails"));
    }
    if (rows.empty()) {
        // An empty list gives one placeholder row per example text.
        for (const char* text : online::EMAIL_PLACEHOLDERS) add_email_row({}, true, QString::fromUtf8(text));
    } else {
        for (const std::string& value : rows) add_email_row(QString::fromStdString(value));
    }
    email_rows_initializing = false;
    refresh_email_restore_button();
}

void EmailCopierPage::add_email_row(const QString& value, bool placeholder, const QString& placeholder_text) {
    // The call is ignored before the page is built or once the row limit is reached.
    if (!rows_layout || email_entries.size() >= static_cast<std::size_t>(MAX_EMAIL_ROWS)) return;
    auto* row = new QFrame(email_rows_frame);
    set_style(row, "Card.TFrame");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);

    auto* entry = new EmailField(row);
    entry->setObjectName("email_entry");
    // The text is stored on the field so that set_email_placeholder can show it again each time
    // the field is emptied.
    entry->placeholder_text = QString::fromStdString(online::placeholder_or_example(placeholder_text.toStdString()));
    // Focus in clears a placeholder; focus out restores it when only whitespace is left.
    entry->on_focus_in = [this, entry] { clear_email_placeholder(entry); };
    entry->on_focus_out = [this, entry] { restore_email_placeholder(entry); };
    entry->on_paste = [this, entry](bool selection) { paste_email(entry, selection); };
    entry->menu_texts = {QString::fromUtf8(app.fr_en("Couper", "Cut")), QString::fromUtf8(app.fr_en("Copier", "Copy")),
                         QString::fromUtf8(app.fr_en("Coller", "Paste")),
                         QString::fromUtf8(app.fr_en("Supprimer", "Delete")),
                         QString::fromUtf8(app.fr_en("Tout sélectionner", "Select all"))};
    line->addWidget(entry, 1);

    const Colors& colors = app.colors();
    auto* copy = new SoftButton(
        row, app.tq("copy"), colors["accent"], [this, entry] { copy_text(get_email_value(entry)); }, 74, 30, {},
        &colors);
    copy->setObjectName("email_copy");
    line->addWidget(copy);
    auto* remove = new SoftButton(
        row, app.tq("remove"), colors["line"], [this, entry] { remove_email_row(entry); }, 78, 30, {}, &colors);
    remove->setObjectName("email_remove");
    line->addWidget(remove);
    rows_layout->addWidget(row);

    // A non-empty value is shown as typed text even when a placeholder was requested.
    if (placeholder && value.isEmpty()) {
        set_email_placeholder(entry);
    } else {
        entry->setText(value);
        apply_look(entry, false);
    }
    email_entries.emplace_back(entry);
    // Only a row with real text takes focus; focusing a placeholder row would clear it at once
    // through on_focus_in.
    if (!entry->placeholder) entry->setFocus();
    // Adding the last allowed row removes the "+" button.
    refresh_email_restore_button();
}

void EmailCopierPage::apply_look(EmailField* entry, bool placeholder) {
    // The palette's input colours, the accent border when focused; the
    // placeholder in grey and not bold.
    entry->setFont(make_font({"Segoe UI", 9, placeholder ? "" : "bold"}));
    // arg fills %1 to %5 in order: input background, text colour (grey for a placeholder), border,
    // focused border, then the weight.
    entry->setStyleSheet(QString("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; padding: 6px 6px; "
                                 "font-size: 9pt; font-weight: %5; } QLineEdit:focus { border: 1px solid %4; }")
                             .arg(app.color("input"), placeholder ? QString(PLACEHOLDER_COLOR) : app.color("text"),
                                  app.color("line"), app.color("accent"), placeholder ? "normal" : "bold"));
}

void EmailCopierPage::set_email_placeholder(EmailField* entry) {
    if (!entry) return;
    // The placeholder is set as real text; the flag set afterwards is what makes readers treat it
    // as empty.
    entry->setText(entry->placeholder_text);
    entry->setCursorPosition(0);
    apply_look(entry, true);
    entry->placeholder = true;
}

void EmailCopierPage::clear_email_placeholder(EmailField* entry) {
    // Only a field in the placeholder state is emptied, so focusing a field with typed text keeps
    // that text.
    if (!entry || !entry->placeholder) return;
    entry->clear();
    apply_look(entry, false);
    entry->placeholder = false;
}

void EmailCopierPage::restore_email_placeholder(EmailField* entry) {
    // Text made only of whitespace counts as empty, and the placeholder comes back.
    if (entry && !entry->placeholder && entry->text().trimmed().isEmpty()) set_email_placeholder(entry);
}

QString EmailCopierPage::get_email_value(const EmailField* entry) const {
    if (!entry || entry->placeholder) return {};
    return QString::fromStdString(trimmed(entry->text().toStdString()));
}

void EmailCopierPage::paste_email(EmailField* entry, bool selection) {
    if (!entry) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    // A middle-button paste reads the primary selection; every other route reads the clipboard.
    const QString text = clipboard->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
    const std::string cleaned = online::clean_pasted_text(text.toStdString());
    // A blank paste leaves the field and its selection alone.
    if (cleaned.empty()) return;
    // The placeholder is cleared first, so a paste into a placeholder field never keeps the grey
    // example text.
    clear_email_placeholder(entry);
    // The selected text is deleted first, so the cleaned paste replaces it.
    if (entry->hasSelectedText()) entry->del();
    entry->insert(QString::fromStdString(cleaned));
}

void EmailCopierPage::copy_text(const QString& value) {
    // An empty value (from a blank or placeholder row) leaves the clipboard unchanged and shows no
    // feedback.
    if (value.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(value);
    show_email_feedback("email_copied_short");
}

void EmailCopierPage::remove_email_row(EmailField* entry) {
    const auto found = std::find(email_entries.begin(), email_entries.end(), entry);
    // An entry that is no longer in the list (already removed) is ignored.
    if (found == email_entries.end()) return;
    // The field leaves the list before its row goes, so a later save no longer sees it.
    email_entries.erase(found);
    // The press of this row's own button is still being handled.
    discard(entry->parentWidget());
    // Removing a row at the limit brings the "+" button back.
    refresh_email_restore_button();
}

void EmailCopierPage::refresh_email_restore_button() {
    if (!email_restore_slot) return;
    // The old button is discarded each time rather than deleted, because this can run from that
    // button's own click.
    discard(restore_button);
    restore_button = nullptr;
    // No "+" button while the rows are being filled or at the limit; at MAX_EMAIL_ROWS rows the
    // slot stays empty but keeps its fixed 38 by 28 size, so Save does not shift.
    if (email_rows_initializing || email_entries.size() >= static_cast<std::size_t>(MAX_EMAIL_ROWS)) return;
    restore_button = new SoftButton(
        email_restore_slot, "+", app.colors()["accent"], [this] { add_email_row({}, true, {}); }, 38, 28, {},
        &app.colors());
    restore_button->setObjectName("email_add");
    restore_button->move(0, 0);
    restore_button->show();
}

bool EmailCopierPage::save_emails(bool silent) {
    std::vector<std::string> values;
    // The QPointer check skips fields already deleted; placeholder rows contribute empty strings,
    // which go to emails_to_save with the rest.
    for (const auto& entry : email_entries) {
        if (entry) values.push_back(get_email_value(entry).toStdString());
    }
    Json list = Json::array();
    for (const std::string& value : online::emails_to_save(values)) list.push_back(value);
    try {
        // Only an exception from set_and_save counts as a failure; the return value tells
        // before_rebuild whether to keep the rows in memory.
        app.settings().set_and_save("emails", std::move(list));
    } catch (const std::exception& failure) {
        // A silent call shows neither the dialog nor the saved feedback.
        if (!silent) {
            // Without a dialogs service, a failure is not reported but still returns false.
            if (Dialogs* dialogs = app.app_services().dialogs) {
                const std::string text = format_text(app.t("email_not_saved"), {{"reason", failure.what()}});
                dialogs->warning(app.dialog_parent(), app.tq("email_not_saved_title"), QString::fromStdString(text));
            }
        }
        return false;
    }
    if (!silent) show_email_feedback("email_saved_short");
    return true;
}

void EmailCopierPage::show_email_feedback(const std::string& key) {
    if (!email_copy_feedback) return;
    // The key is translated when shown, in the current language.
    email_copy_feedback->setText(app.tq(key));
    // One pending clear: a newer feedback restarts the wait.
    if (feedback_timer) feedback_timer->start(feedback_clear_ms);
}

void EmailCopierPage::clear_email_copy_feedback() {
    // Only the text is cleared; the label keeps its place in the bottom row.
    if (email_copy_feedback) email_copy_feedback->clear();
}

}  // namespace velmora::ui
