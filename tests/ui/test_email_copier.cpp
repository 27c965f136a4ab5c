// The e-mail copier: placeholder rows, the one paste handler behind every
// route, copying, saving (duplicates, the nine-row limit, a failed write), the
// "+" slot, the feedback's single timer and what survives a rebuild.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <nlohmann/json.hpp>

#include "app_fixture.h"
#include "core/app/config.h"
#include "core/online/emails.h"
#include "ui/draw/kit.h"
#include "ui/pages/email_copier.h"
#include "ui/pages/email_field.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;
using velmora::testing::page_of;

namespace {

struct Copier {
    AppFixture fixture;
    std::unique_ptr<ui::HalvexApp> app;

    explicit Copier(const char* config = nullptr) {
        // The config text, when given, is written before open(), so the app made there finds it on
        // disk.
        if (config) velmora::testing::write_text(config_path(), config);
        open();
    }
    std::filesystem::path config_path() { return fixture.services().app_data_dir / "config.json"; }
    // Makes an app against the same fixture and shows the tools page. The 30 ms wait lets show and
    // layout events run.
    void open() {
        app = fixture.make();
        app->resize(1280, 800);
        app->show();
        app->show_page("outils");
        QTest::qWait(30);
    }
    void restart() {
        // The old app is destroyed first, then a new one is opened on the same fixture and config
        // file, which simulates a second start.
        app.reset();
        open();
    }
    ui::EmailCopierPage& page() { return page_of<ui::EmailCopierPage>(*app, "outils"); }
    ui::EmailField* entry(std::size_t i) { return page().email_entries.at(i).data(); }
    std::size_t rows() { return page().email_entries.size(); }
    // The button of one row ("email_copy" or "email_remove").
    ui::SoftButton* button(std::size_t row, const char* name) {
        // A row's buttons are looked up under the parent of its field, so each row's field and
        // buttons must share that parent. The result is null if no child has that name.
        return entry(row)->parentWidget()->findChild<ui::SoftButton*>(name);
    }
    // Sends only a mouse press at the widget's centre, with no release.
    void press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2)); }
    void save() { press(app->findChild<ui::SoftButton*>("email_save")); }
    // "(gone)" tells a deleted feedback label apart from one that is merely empty.
    QString feedback() { return page().email_copy_feedback ? page().email_copy_feedback->text() : QString("(gone)"); }
    Json stored() {
        // No file yet: nothing stored.
        std::ifstream in(config_path());
        // A missing file gives a null Json. A file without an "emails" key also gives null through
        // value(), while a malformed file makes Json::parse throw.
        if (!in) return Json();
        return Json::parse(in).value("emails", Json());
    }
    // Mimics a user editing a field: focus in, set the text, then focus out. This lets the field
    // clear or restore its placeholder the way it does in real use.
    void type(std::size_t row, const QString& text) {
        focus_in(entry(row));
        entry(row)->setText(text);
        focus_out(entry(row));
    }
    // The focus events are sent straight to the widget, so no real focus change or window
    // activation is needed under the offscreen platform.
    static void focus_in(QWidget* w) {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(w, &in);
    }
    static void focus_out(QWidget* w) {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(w, &out);
    }
};

// Comparing serialised text makes both the order and the exact characters of array items count.
QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

bool looks_like_placeholder(ui::EmailField* e) {
    // A placeholder must meet all four conditions: the flag is set, the text is the example
    // address, the style sheet carries the grey colour, and the font is not bold.
    return e->placeholder && e->text() == online::EXAMPLE_EMAIL && e->styleSheet().contains("#6b7280") &&
           !e->font().bold();
}

}  // namespace

class EmailCopierTest : public QObject {
    Q_OBJECT
private slots:
    void first_start_shows_nine_grey_placeholders();
    void focus_clears_and_restores_the_placeholder();
    void paste_routes_data();
    void paste_routes();
    void paste_details();
    void save_drops_empties_and_exact_repeats();
    void twelve_stored_show_and_save_nine();
    void plus_slot_follows_the_row_count();
    void save_within_the_copy_feedback_restarts_the_wait();
    void all_empty_save_then_restart_shows_placeholders();
    void theme_switch_keeps_an_unsaved_address();
    void failed_write_warns_and_keeps_the_rows();
    void failed_silent_save_keeps_the_rows_across_a_rebuild();
    void hand_edited_list_data();
    void hand_edited_list();
    void rebuild_destroys_a_pending_clear();
    void rebuild_before_the_page_was_built_keeps_the_list();
};

void EmailCopierTest::first_start_shows_nine_grey_placeholders() {
    Copier c;
    QCOMPARE(c.rows(), std::size_t(9));
    for (std::size_t i = 0; i < 9; ++i) {
        QVERIFY2(looks_like_placeholder(c.entry(i)), qPrintable(c.entry(i)->text()));
        QCOMPARE(c.page().get_email_value(c.entry(i)), QString());
        // Every row's copy and remove buttons keep these fixed sizes.
        QCOMPARE(c.button(i, "email_copy")->size(), QSize(74, 30));
        QCOMPARE(c.button(i, "email_remove")->size(), QSize(78, 30));
    }
    QCOMPARE(c.app->findChild<ui::SoftButton*>("email_save")->size(), QSize(104, 28));
    // With all nine rows present there is no "+" button.
    QVERIFY(!c.page().restore_button);

    // Copying from a placeholder row leaves the clipboard as it was and shows no feedback.
    QGuiApplication::clipboard()->setText("kept@clipboard.example");
    c.press(c.button(3, "email_copy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept@clipboard.example"));
    QCOMPARE(c.feedback(), QString());
}

void EmailCopierTest::focus_clears_and_restores_the_placeholder() {
    Copier c;
    ui::EmailField* e = c.entry(2);
    // Focusing a placeholder row clears the example text and switches to bold, non-grey text.
    Copier::focus_in(e);
    QVERIFY(!e->placeholder);
    QCOMPARE(e->text(), QString());
    QVERIFY(e->font().bold());
    QVERIFY(!e->styleSheet().contains("#6b7280"));
    Copier::focus_out(e);
    QVERIFY(looks_like_placeholder(e));

    // Blanks only count as empty; typed text stays.
    Copier::focus_in(e);
    e->setText("   ");
    Copier::focus_out(e);
    QVERIFY(looks_like_placeholder(e));
    // The typed text stays in the field with its spaces, but get_email_value() returns it trimmed.
    c.type(2, " typed@b.fr ");
    QVERIFY(!e->placeholder);
    QCOMPARE(c.page().get_email_value(e), QString("typed@b.fr"));
}

void EmailCopierTest::paste_routes_data() {
    QTest::addColumn<QString>("route");
    QTest::newRow("paste shortcut") << "shortcut";
    QTest::newRow("Ctrl+V") << "ctrl-V";
    QTest::newRow("Ctrl+v") << "ctrl-v";
    QTest::newRow("Shift+Insert") << "shift-insert";
    QTest::newRow("context menu") << "menu";
}

void EmailCopierTest::paste_routes() {
    QFETCH(QString, route);
    Copier c;
    c.type(0, "old@x.fr");
    ui::EmailField* e = c.entry(0);
    e->selectAll();
    // The clipboard text has surrounding blanks and a line break. Every route must paste it
    // trimmed, replacing the fully selected old text, while the clipboard itself stays untouched.
    QGuiApplication::clipboard()->setText(" a@b.fr \n");
    if (route == "shortcut") {
        const QKeySequence paste(QKeySequence::Paste);
        QVERIFY(!paste.isEmpty());
        QTest::keySequence(e, paste);
    } else if (route == "ctrl-V") {
        // This route presses Ctrl+Shift with Key_V.
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    } else if (route == "ctrl-v") {
        // This route sends the lowercase character 'v' with Ctrl, a separate path from the Key_V
        // cases.
        QTest::keyClick(e, 'v', Qt::ControlModifier);
    } else if (route == "shift-insert") {
        QTest::keyClick(e, Qt::Key_Insert, Qt::ShiftModifier);
    } else {
        // The menu is owned by the unique_ptr and deleted when the branch ends. Its paste action
        // is found by its object name.
        std::unique_ptr<QMenu> menu(e->make_context_menu());
        QAction* paste = menu->findChild<QAction*>("edit-paste");
        QVERIFY(paste);
        QVERIFY(paste->isEnabled());
        paste->trigger();
    }
    QCOMPARE(e->text(), QString("a@b.fr"));
    QCOMPARE(c.page().get_email_value(e), QString("a@b.fr"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString(" a@b.fr \n"));
}

void EmailCopierTest::paste_details() {
    Copier c;
    // Into a placeholder row: the example address goes, the paste comes in once.
    QGuiApplication::clipboard()->setText("\tfirst@b.fr\r\n");
    QTest::keyClick(c.entry(1), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(c.entry(1)->text(), QString("first@b.fr"));
    QVERIFY(!c.entry(1)->placeholder);

    // At the cursor, replacing only the selected part.
    c.type(2, "ab-cd");
    // setSelection(2, 1) selects the '-' at index 2. The trimmed paste "@" replaces it, turning
    // the five characters into "ab" + "@" + "cd".
    c.entry(2)->setSelection(2, 1);
    QGuiApplication::clipboard()->setText(" @ ");
    QTest::keyClick(c.entry(2), Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(c.entry(2)->text(), QString("ab@cd"));
    // With the cursor at 0 and no selection, the paste is inserted in front of the existing text.
    c.entry(2)->setCursorPosition(0);
    QGuiApplication::clipboard()->setText("x");
    QTest::keyClick(c.entry(2), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(c.entry(2)->text(), QString("xab@cd"));

    // An empty or blank clipboard changes nothing, not even the selection or the placeholder.
    for (const char* blank : {"", " \r\n\t"}) {
        QGuiApplication::clipboard()->setText(blank);
        c.entry(2)->selectAll();
        QTest::keyClick(c.entry(2), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(c.entry(2)->text(), QString("xab@cd"));
        // A blank paste into placeholder row 5 leaves it a placeholder.
        QTest::keyClick(c.entry(5), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(looks_like_placeholder(c.entry(5)));
    }

    // Inner breaks become spaces; the field holds at most 320 characters.
    QGuiApplication::clipboard()->setText("a@b.fr\nc@d.fr");
    QTest::keyClick(c.entry(3), Qt::Key_V, Qt::ControlModifier);
    // The inner line break becomes one space, so both parts stay on a single line.
    QCOMPARE(c.entry(3)->text(), QString("a@b.fr c@d.fr"));
    // 500 characters are cut to the field's 320. A further paste into the full field keeps it at
    // 320.
    QGuiApplication::clipboard()->setText(QString(500, 'z'));
    QTest::keyClick(c.entry(4), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(c.entry(4)->text(), QString(320, 'z'));
    QGuiApplication::clipboard()->setText("more");
    QTest::keyClick(c.entry(4), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(c.entry(4)->text().size(), 320);
}

void EmailCopierTest::save_drops_empties_and_exact_repeats() {
    Copier c;
    c.type(0, "a@b.fr");
    c.type(1, "a@b.fr");
    c.type(2, "A@b.fr");
    c.type(3, "   ");
    c.save();
    // Rows 0 and 1 match exactly, so only one is kept. Row 2 differs only by case and is kept, so
    // the comparison is case-sensitive. The blank row and the untouched placeholders are dropped,
    // and row order is preserved.
    QCOMPARE(dumped(c.stored()), dumped(Json::parse(R"(["a@b.fr", "A@b.fr"])")));
    QCOMPARE(c.feedback(), QString("Enregistré !"));
    QVERIFY(c.fixture.dialogs.shown.empty());
    // Nothing else changes on screen.
    QCOMPARE(c.rows(), std::size_t(9));
}

void EmailCopierTest::twelve_stored_show_and_save_nine() {
    Json twelve = Json::array();
    for (int i = 1; i <= 12; ++i) twelve.push_back("u" + std::to_string(i) + "@b.fr");
    const std::string config = Json{{"emails", twelve}}.dump();
    Copier c(config.c_str());
    // Twelve stored addresses show as only the first nine rows, in stored order. All nine are real
    // text, neither placeholder nor grey.
    QCOMPARE(c.rows(), std::size_t(9));
    for (std::size_t i = 0; i < 9; ++i) {
        QCOMPARE(c.entry(i)->text(), QString("u%1@b.fr").arg(i + 1));
        QVERIFY(!c.entry(i)->placeholder);
        QVERIFY(c.entry(i)->font().bold());
    }
    QVERIFY(!c.page().restore_button);
    c.save();
    Json nine = twelve;
    // Erasing from index 9 leaves the first nine. Saving writes only what the nine rows show, so
    // the last three are lost.
    nine.erase(nine.begin() + 9, nine.end());
    QCOMPARE(dumped(c.stored()), dumped(nine));
}

void EmailCopierTest::plus_slot_follows_the_row_count() {
    Copier c;
    QVERIFY(!c.page().restore_button);
    // Removing one row leaves eight. QTRY_VERIFY waits for the "+" button, which then appears at
    // 38×28.
    c.press(c.button(4, "email_remove"));
    QCOMPARE(c.rows(), std::size_t(8));
    QTRY_VERIFY(c.page().restore_button && c.page().restore_button->isVisible());
    QCOMPARE(c.page().restore_button->size(), QSize(38, 28));
    // Removing saves nothing.
    QVERIFY(c.stored().empty());

    // Pressing "+" appends a placeholder as the ninth row. The button then goes away, since the
    // row limit is reached.
    c.press(c.page().restore_button);
    QCOMPARE(c.rows(), std::size_t(9));
    QVERIFY(looks_like_placeholder(c.entry(8)));
    QTRY_VERIFY(!c.page().restore_button);
    // A tenth row is never added.
    c.page().add_email_row("ten@b.fr");
    QCOMPARE(c.rows(), std::size_t(9));

    // Down to none, then back.
    while (c.rows() > 0) c.press(c.button(0, "email_remove"));
    QTRY_VERIFY(c.page().restore_button);
    QTest::qWait(10);
    c.press(c.page().restore_button);
    // "+" adds one row per press. With one row it stays shown, because fewer than nine rows exist.
    QCOMPARE(c.rows(), std::size_t(1));
    QVERIFY(c.page().restore_button);
}

void EmailCopierTest::save_within_the_copy_feedback_restarts_the_wait() {
    Copier c;
    // Shortening the clear delay to 1500 ms keeps the wait short. At 900 ms the copy's timer has
    // about 600 ms left.
    c.page().feedback_clear_ms = 1500;
    c.type(0, "a@b.fr");
    c.press(c.button(0, "email_copy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("a@b.fr"));
    QCOMPARE(c.feedback(), QString("Copié !"));
    QTimer* timer = c.page().feedback_timer;
    QVERIFY(timer && timer->isActive());
    QTest::qWait(900);
    c.save();
    QCOMPARE(c.feedback(), QString("Enregistré !"));
    // One timer, started again by the save: not the 600 ms the copy had left.
    QCOMPARE(c.page().feedback_timer.data(), timer);
    QVERIFY(timer->isActive());
    QVERIFY2(timer->remainingTime() > 600, qPrintable(QString::number(timer->remainingTime())));
    // The label must empty on its own. The 10 s timeout only bounds the wait.
    QTRY_COMPARE_WITH_TIMEOUT(c.feedback(), QString(), 10000);
}

void EmailCopierTest::all_empty_save_then_restart_shows_placeholders() {
    Copier c(R"({"emails": ["a@b.fr", "c@d.fr"]})");
    QCOMPARE(c.rows(), std::size_t(2));
    // Typing "" into both rows leaves them with nothing to save.
    for (std::size_t i = 0; i < 2; ++i) c.type(i, "");
    c.save();
    // The save writes an empty array, not a missing key.
    QCOMPARE(dumped(c.stored()), dumped(Json::array()));
    c.restart();
    // After a restart, an empty stored list shows the same nine placeholders as a first start.
    QCOMPARE(c.rows(), std::size_t(9));
    for (std::size_t i = 0; i < 9; ++i) QVERIFY(looks_like_placeholder(c.entry(i)));
}

void EmailCopierTest::theme_switch_keeps_an_unsaved_address() {
    Copier c;
    c.type(3, "typed@b.fr");
    c.app->switch_theme();
    c.app->show_page("outils");
    // After the rebuild only the typed row remains, since placeholders are not carried over.
    QTRY_COMPARE(c.rows(), std::size_t(1));
    QCOMPARE(c.entry(0)->text(), QString("typed@b.fr"));
    QVERIFY(!c.entry(0)->placeholder);
    // Saved silently: no feedback, no box.
    QCOMPARE(c.feedback(), QString());
    QVERIFY(c.fixture.dialogs.shown.empty());
    // The rebuild stored the typed address without any feedback or dialog.
    QCOMPARE(dumped(c.stored()), dumped(Json::parse(R"(["typed@b.fr"])")));
    // The language switch does the same.
    c.type(0, "other@b.fr");
    c.app->switch_language();
    c.app->show_page("outils");
    QTRY_COMPARE(c.rows(), std::size_t(1));
    QCOMPARE(c.entry(0)->text(), QString("other@b.fr"));
}

// Where the settings file should go stands a folder the file cannot replace
// (root can write in any read-only folder, so permissions would not do).
void make_settings_unwritable(const std::filesystem::path& config) {
    // The settings file is removed, then a folder with a child is created at its path. A file
    // write there fails even when run as root.
    std::filesystem::remove(config);
    std::filesystem::create_directories(config / "in-the-way");
}

void EmailCopierTest::failed_write_warns_and_keeps_the_rows() {
    Copier c;
    c.type(0, "a@b.fr");
    make_settings_unwritable(c.config_path());
    c.save();
    // Exactly one warning is shown, with the copier's title, and its text names the settings file.
    QCOMPARE(c.fixture.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(c.fixture.dialogs.shown[0].kind, QString("warning"));
    QCOMPARE(c.fixture.dialogs.shown[0].title, QString("Adresses non enregistrées"));
    QVERIFY2(c.fixture.dialogs.shown[0].text.contains("config.json"), qPrintable(c.fixture.dialogs.shown[0].text));
    // The saved feedback must not appear, and every row keeps its text.
    QVERIFY(c.feedback() != QString("Enregistré !"));
    QCOMPARE(c.rows(), std::size_t(9));
    QCOMPARE(c.entry(0)->text(), QString("a@b.fr"));
}

void EmailCopierTest::failed_silent_save_keeps_the_rows_across_a_rebuild() {
    Copier c;
    c.type(0, "a@b.fr");
    c.type(1, "b@b.fr");
    make_settings_unwritable(c.config_path());
    c.app->switch_theme();
    c.app->show_page("outils");
    // Both typed addresses survive the theme rebuild even though writing them failed.
    QTRY_COMPARE(c.rows(), std::size_t(2));
    QCOMPARE(c.entry(0)->text(), QString("a@b.fr"));
    QCOMPARE(c.entry(1)->text(), QString("b@b.fr"));
    // The copier says nothing itself (the theme's own failed write is the shell's to report).
    for (const auto& shown : c.fixture.dialogs.shown) QVERIFY(shown.title != QString("Adresses non enregistrées"));
}

void EmailCopierTest::hand_edited_list_data() {
    QTest::addColumn<QString>("emails");
    QTest::addColumn<QStringList>("rows");
    // The cases cover a list with mixed items, a string, an object, and strings kept exactly as
    // stored. In the first case the number and the null are dropped and only string items are
    // shown. The last case shows stored strings are not trimmed or changed in case.
    QTest::newRow("mixed items") << R"([1, "x@y.fr", null])" << QStringList{"x@y.fr"};
    QTest::newRow("not a list") << R"("x@y.fr")" << QStringList{};
    QTest::newRow("object") << R"({"a": "x@y.fr"})" << QStringList{};
    QTest::newRow("kept as stored") << R"([" Sp@Y.fr ", "x@y.fr"])" << QStringList{" Sp@Y.fr ", "x@y.fr"};
}

void EmailCopierTest::hand_edited_list() {
    QFETCH(QString, emails);
    QFETCH(QStringList, rows);
    // Splices the row's raw JSON text in as the value of "emails".
    const std::string config = "{\"emails\": " + emails.toStdString() + "}";
    Copier c(config.c_str());
    // No expected rows means the list was unusable, so the page falls back to the nine
    // placeholders of a first start.
    if (rows.isEmpty()) {
        QCOMPARE(c.rows(), std::size_t(9));
        for (std::size_t i = 0; i < 9; ++i) QVERIFY(looks_like_placeholder(c.entry(i)));
        return;
    }
    QCOMPARE(c.rows(), static_cast<std::size_t>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) QCOMPARE(c.entry(static_cast<std::size_t>(i))->text(), rows[i]);
}

void EmailCopierTest::rebuild_destroys_a_pending_clear() {
    Copier c;
    // A 50 ms delay means the old timer would fire well within the 120 ms wait that comes later.
    c.page().feedback_clear_ms = 50;
    c.type(0, "a@b.fr");
    c.press(c.button(0, "email_copy"));
    // The QPointer becomes null once the timer is deleted, which is what the later check relies
    // on.
    QPointer<QTimer> old_timer = c.page().feedback_timer.data();
    QVERIFY(old_timer && old_timer->isActive());
    c.app->switch_theme();
    // The old label and its timer went with the rebuild; the new label is empty.
    QVERIFY(!old_timer);
    c.app->show_page("outils");
    QTRY_VERIFY(c.page().email_copy_feedback);
    // Waiting 120 ms, longer than the 50 ms delay, gives any surviving timer time to fire. The new
    // label must still be empty and its timer idle.
    QTest::qWait(120);
    QCOMPARE(c.feedback(), QString());
    QVERIFY(!c.page().feedback_timer->isActive());
}

void EmailCopierTest::rebuild_before_the_page_was_built_keeps_the_list() {
    // A separate fixture is used so that the tools page is never shown before the theme switch.
    AppFixture f;
    const auto config = f.services().app_data_dir / "config.json";
    velmora::testing::write_text(config, R"({"emails": ["a@b.fr", "c@d.fr"]})");
    auto app = f.make();
    // Pages are built lazily: this one has no rows yet.
    QVERIFY(page_of<ui::EmailCopierPage>(*app, "outils").email_entries.empty());
    // Switching the theme before the page has any rows must leave the stored list on disk
    // unchanged.
    app->switch_theme();
    std::ifstream in(config);
    QCOMPARE(dumped(Json::parse(in).value("emails", Json())), dumped(Json::parse(R"(["a@b.fr", "c@d.fr"])")));
}

int main(int argc, char** argv) {
    // The offscreen platform must be chosen before the application object exists, because Qt loads
    // its platform plugin when that object is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    EmailCopierTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_email_copier.moc"
