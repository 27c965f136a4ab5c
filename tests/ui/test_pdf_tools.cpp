// The PDF tools window on scripted dialogs and a fake engine: the document list, the
// flows of the four operations, their boxes and status line, and the worker. Where the
// build has qpdf, the same flows also run on the program's engine and generated files.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/app/platform.h"
#include "core/tools/tool_kit.h"
#include "testing/fake_environment.h"
#include "testing/scripted_dialogs.h"
#include "ui/tools/pdf_tools.h"
#include "ui/tools/tool_button.h"

#ifdef VELMORA_TEST_QPDF
#include "pdf/engine_factory.h"
#include "pdf/pdf_fixtures.h"
namespace fx = velmora::testing::pdf;
#endif

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::tools;

namespace {

// Expected text of the box shown when the engine reports itself unavailable or no engine is given.
const QString ENGINE_MISSING = QString::fromUtf8(
    "Le moteur PDF n'est pas présent dans cette compilation.\nIl sera intégré au prochain exécutable Velmora.");

// Page counts from a table, writes recorded. With `hold`, a write reports its pages
// one by one and waits for release() (or a cancel) before it ends.
class FakePdfEngine : public PdfEngine {
public:
    // Arguments of one write() call, kept for the tests to inspect.
    struct Write {
        std::vector<PdfSource> sources;
        std::string output;
        bool compress;
    };

    // Returned by available(); false makes the window behave as without an engine.
    bool present = true;
    // Page count per path; a path missing from the map gives no count and an error ending in
    // "can't find PDF header", which the "unreadable" row expects verbatim.
    std::map<std::string, int> counts;
    // Returned by every write once any hold has ended.
    PdfWriteResult result;
    bool hold = false;

    bool available() const override { return present; }
    PdfPageCount page_count(const std::string& path) override {
        // The lock is shared with write() and the readers, so the test thread can read count_calls
        // while calls happen on another thread.
        std::lock_guard<std::mutex> guard(lock);
        ++count_calls;
        auto found = counts.find(path);
        if (found == counts.end()) return {std::nullopt, path + ": can't find PDF header", {}};
        return {found->second, "", {}};
    }
    PdfWriteResult write(const std::vector<PdfSource>& sources, const std::string& output, bool compress,
                         const PdfProgress& progress, const CancelToken& cancel) override {
        {
            // Recorded before any hold, so recorded() already lists a write that is still blocked.
            std::lock_guard<std::mutex> guard(lock);
            writes.push_back({sources, output, compress});
        }
        if (hold) {
            // Each pass reports page min(page, 10000) of 10000, then checks the cancel before
            // waiting 5 ms for release(); a cancel returns the cancelled failure, a release leaves
            // the loop and returns result.
            for (long page = 1;; ++page) {
                if (progress) progress(PdfStage::pages, std::min(page, 10000L), 10000);
                if (cancel.cancelled()) return {PdfFailure::cancelled, "", {}};
                std::unique_lock<std::mutex> guard(lock);
                // The predicate form returns true at once when released is already set, so a
                // release between two passes is not missed.
                if (released_cv.wait_for(guard, std::chrono::milliseconds(5), [this] { return released; })) break;
            }
        }
        return result;
    }
    // released is never reset, so once released every later held write also ends after its first
    // pass; cleanup() calls this so a blocked worker can finish.
    void release() {
        std::lock_guard<std::mutex> guard(lock);
        released = true;
        released_cv.notify_all();
    }
    // Returns a copy taken under the lock.
    std::vector<Write> recorded() {
        std::lock_guard<std::mutex> guard(lock);
        return writes;
    }
    int page_counts_asked() {
        std::lock_guard<std::mutex> guard(lock);
        return count_calls;
    }

private:
    std::mutex lock;
    std::condition_variable released_cv;
    bool released = false;
    std::vector<Write> writes;
    int count_calls = 0;
};

// Another engine behind a gate: a closed gate holds each write until it opens, so a
// test can act while a write of the real engine is about to start.
class GatedEngine : public PdfEngine {
public:
    // Passes every call to inner; only write() waits at the gate.
    explicit GatedEngine(std::shared_ptr<PdfEngine> inner_) : inner(std::move(inner_)) {}
    bool available() const override { return inner->available(); }
    PdfPageCount page_count(const std::string& path) override { return inner->page_count(path); }
    PdfWriteResult write(const std::vector<PdfSource>& sources, const std::string& output, bool compress,
                         const PdfProgress& progress, const CancelToken& cancel) override {
        {
            std::unique_lock<std::mutex> guard(lock);
            // entered counts writes that reached the gate, so wait_for_writes() can tell when the
            // worker is blocked there.
            ++entered;
            changed.notify_all();
            // Waits without looking at the cancel token; a cancel requested meanwhile is only seen
            // by inner after the gate opens.
            changed.wait(guard, [this] { return open; });
        }
        return inner->write(sources, output, compress, progress, cancel);
    }
    // Affects writes started after this call; the gate starts open.
    void close_gate() {
        std::lock_guard<std::mutex> guard(lock);
        open = false;
    }
    void open_gate() {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
    // Returns false if fewer than count writes reach the gate within 5 s.
    bool wait_for_writes(int count) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return entered >= count; });
    }

private:
    std::shared_ptr<PdfEngine> inner;
    std::mutex lock;
    std::condition_variable changed;
    bool open = true;
    int entered = 0;
};

QStringList items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Kinds of all boxes shown so far, in the order they appeared.
QStringList kinds(const testing::ScriptedDialogs& dialogs) {
    QStringList out;
    for (const auto& shown : dialogs.shown) out << shown.kind;
    return out;
}

}  // namespace

class PdfToolsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void window_layout();
    void adding_keeps_order_without_duplicates_and_removing_takes_the_selection();
    void single_document_operations_without_documents_do_nothing();
    void merge_needs_two_documents();
    void cancelled_save_changes_nothing();
    void page_list_errors_data();
    void page_list_errors();
    void extract_uses_the_first_document_and_reports_the_file();
    void failures_show_their_box_and_interrupt();
    void failures_show_their_box_and_interrupt_data();
    void output_that_is_a_source_is_refused();
    void absent_engine_shows_only_its_box();
    void long_work_runs_on_a_worker_and_escape_cancels();
    void closing_the_window_during_a_write_cancels_it();
    void keyboard();
    void generated_documents_through_the_program_engine();
    void generated_documents_failures_are_error_boxes();
    void cancelling_a_write_of_the_program_engine_leaves_the_target();

private:
    // The window is a child of parent; the QPointer clears itself when that window and the tools
    // are deleted.
    PdfTools* open() { return tools = open_pdf_tools(&parent, dialogs, engine); }
    // Waits for the worker and the UI step after it.
    bool settled() {
        // Polls busy() for up to 5 s and returns false on timeout, which makes the caller's
        // QVERIFY fail.
        return QTest::qWaitFor([this] { return !tools->busy(); }, 5000);
    }

    // Never shown; it only owns the windows the slots open.
    QWidget parent;
    testing::ScriptedDialogs dialogs;
    std::shared_ptr<FakePdfEngine> engine;
    QPointer<PdfTools> tools;
};

void PdfToolsTest::init() {
    // Fresh scripted answers and shown boxes for each slot, so one slot's leftovers never feed the
    // next.
    dialogs = testing::ScriptedDialogs();
    engine = std::make_shared<FakePdfEngine>();
}

void PdfToolsTest::cleanup() {
    // Releasing first lets a write held by FakePdfEngine end before the window is deleted and its
    // worker stopped.
    if (engine) engine->release();
    if (tools) delete tools->window();
}

void PdfToolsTest::window_layout() {
    open();
    QWidget* window = tools->window();
    QCOMPARE(window->windowTitle(), QString::fromUtf8("Velmora \u2014 Outils PDF"));
    QCOMPARE(window->parentWidget(), &parent);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    // 980 px wide, fitted to the screen (the offscreen one is 800 x 600).
    const QSize screen = window->screen()->geometry().size();
    QCOMPARE(window->width(), fit_window(980, std::nullopt, screen.width(), screen.height()).width);
    QCOMPARE(tools->status(), QString::fromUtf8("Ajoutez un ou plusieurs fichiers PDF."));
    QCOMPARE(tools->list->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The list must be at least twelve text lines tall.
    QVERIFY(tools->list->height() >= tools->list->fontMetrics().lineSpacing() * 12);

    const QStringList buttons{tools->merge_button->text, tools->extract_button->text, tools->delete_button->text,
                              tools->compress_button->text};
    QCOMPARE(buttons, (QStringList{"Fusionner", "Extraire des pages", "Supprimer des pages", "Compresser"}));
    QCOMPARE(tools->add_button->text, QString("Ajouter des PDF"));
    QCOMPARE(tools->add_button->pixel_width(), 139);    // 17 characters
    QCOMPARE(tools->merge_button->pixel_width(), 164);  // 20 characters

    // The two panels share the width 1618 : 1000.
    QList<QFrame*> panels;
    for (QFrame* frame : window->findChildren<QFrame*>("pdf_panel")) panels << frame;
    QCOMPARE(panels.size(), 2);
    // findChildren does not return the panels in screen order, so they are sorted by x before the
    // left one is divided by the right one.
    if (panels[0]->x() > panels[1]->x()) std::swap(panels[0], panels[1]);
    // For example 600 / 370 = 1.6216, within 0.02 of 1.618.
    const double ratio = double(panels[0]->width()) / panels[1]->width();
    QVERIFY2(std::abs(ratio - 1.618) < 0.02, qPrintable(QString::number(ratio)));
    QCOMPARE(window->findChildren<QFrame*>("pdf_operation").size(), 4);
    // Nothing overlaps the status line.
    const QLabel* status = window->findChild<QLabel*>("pdf_status");
    // The status label's top must be at or below the bottom of the right panel.
    QVERIFY(status->mapTo(window, QPoint(0, 0)).y() >= panels[1]->mapTo(window, QPoint(0, panels[1]->height())).y());
}

void PdfToolsTest::adding_keeps_order_without_duplicates_and_removing_takes_the_selection() {
    open();
    // First answer b, a, b keeps b, a; the second adds only c because a is already listed; the
    // empty third answer acts as a cancelled dialog.
    dialogs.files_answers = {{"/d/b.pdf", "/d/a.pdf", "/d/b.pdf"}, {"/d/a.pdf", "/d/c.pdf"}, {}};
    tools->add_documents();
    tools->add_documents();
    QCOMPARE(items(tools->list), (QStringList{"/d/b.pdf", "/d/a.pdf", "/d/c.pdf"}));
    QCOMPARE(tools->status(), QString::fromUtf8("3 document(s) sélectionné(s)."));
    QCOMPARE(dialogs.shown.front().kind, QString("open_files"));
    QCOMPARE(dialogs.shown.front().title, QString("Ajouter des PDF"));

    tools->add_documents();  // cancelled
    QCOMPARE(tools->list->count(), 3);

    // Selecting items 0 and 2 removes b and c and leaves a.
    tools->list->item(0)->setSelected(true);
    tools->list->item(2)->setSelected(true);
    tools->remove_selected();
    QCOMPARE(items(tools->list), (QStringList{"/d/a.pdf"}));
    QCOMPARE(tools->status(), QString::fromUtf8("1 document(s) sélectionné(s)."));
    tools->remove_selected();  // nothing selected
    QCOMPARE(tools->list->count(), 1);
}

// With an empty list these three return silently, unlike merge, which explains itself in a box.
void PdfToolsTest::single_document_operations_without_documents_do_nothing() {
    open();
    const QString before = tools->status();
    tools->extract();
    tools->delete_pages();
    tools->compress();
    QVERIFY(dialogs.shown.empty());
    QCOMPARE(tools->status(), before);
    QCOMPARE(engine->page_counts_asked(), 0);
    QVERIFY(engine->recorded().empty());
}

void PdfToolsTest::merge_needs_two_documents() {
    open();
    // Both with no document and with one, merge shows the same info box and writes nothing.
    for (int count : {0, 1}) {
        dialogs.shown.clear();
        if (count) tools->add_paths({"/d/a.pdf"});
        tools->merge();
        QCOMPARE(kinds(dialogs), QStringList{"info"});
        QCOMPARE(dialogs.shown[0].title, QString("Fusionner des PDF"));
        QCOMPARE(dialogs.shown[0].text, QString("Ajoutez au moins deux documents PDF."));
    }
    QVERIFY(engine->recorded().empty());
}

// No file answer is scripted, so every save dialog is cancelled; extract still asks for its pages
// first, then reads the page count, hence settled().
void PdfToolsTest::cancelled_save_changes_nothing() {
    open();
    tools->add_paths({"/d/a.pdf", "/d/b.pdf"});
    engine->counts["/d/a.pdf"] = 10;
    const QString before = tools->status();
    tools->merge();
    QCOMPARE(dialogs.last_suggested, QString("PDF_fusionne.pdf"));
    QCOMPARE(dialogs.last_suffix, QString(".pdf"));
    dialogs.text_answers = {QString("1-3")};
    tools->extract();
    QVERIFY(settled());
    QCOMPARE(dialogs.last_suggested, QString("PDF_pages_extraites.pdf"));
    tools->compress();
    QCOMPARE(dialogs.last_suggested, QString("PDF_compresse.pdf"));
    QCOMPARE(kinds(dialogs), (QStringList{"save_file", "ask_text", "save_file", "save_file"}));
    QCOMPARE(tools->status(), before);
    QVERIFY(engine->recorded().empty());
}

void PdfToolsTest::page_list_errors_data() {
    QTest::addColumn<bool>("extract");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // "5-3" is a reversed range; "12" lies beyond the 10 pages; deleting "1-10" would remove every
    // page; "unreadable" shows the engine's own message.
    QTest::newRow("format") << true << "5-3"
                            << "Extraire des pages"
                            << "Format de pages invalide. Exemple attendu : 1-3,5,8.";
    QTest::newRow("none") << true << "12"
                          << "Extraire des pages" << QString::fromUtf8("Aucune page valide n\u2019a été indiquée.");
    QTest::newRow("every page") << false << "1-10"
                                << "Supprimer des pages"
                                << "Le document final doit conserver au moins une page.";
    QTest::newRow("unreadable") << true << "1"
                                << "Extraire des pages"
                                << "/d/broken.pdf: can't find PDF header";
}

void PdfToolsTest::page_list_errors() {
    QFETCH(bool, extract);
    QFETCH(QString, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    open();
    // The data tag decides whether the only document is the path with no page count.
    const bool unreadable = QString(QTest::currentDataTag()) == "unreadable";
    tools->add_paths({unreadable ? "/d/broken.pdf" : "/d/a.pdf"});
    engine->counts["/d/a.pdf"] = 10;
    const QString before = tools->status();
    dialogs.text_answers = {answer};
    extract ? tools->extract() : tools->delete_pages();
    QVERIFY(settled());
    QCOMPARE(kinds(dialogs), (QStringList{"ask_text", "error"}));
    QCOMPARE(dialogs.shown[0].title, title);
    QCOMPARE(dialogs.shown[0].text,
             extract ? QString("Pages (ex. 1-3,5,8) :") : QString::fromUtf8("Pages à supprimer (ex. 2,4-6) :"));
    QCOMPARE(dialogs.shown[1].title, title);
    QCOMPARE(dialogs.shown[1].text, text);
    QCOMPARE(tools->status(), before);
    QVERIFY(engine->recorded().empty());

    // An empty answer or a cancel stops before anything is read.
    dialogs.shown.clear();
    dialogs.text_answers = {QString(), std::nullopt};
    tools->extract();
    tools->extract();
    QCOMPARE(kinds(dialogs), (QStringList{"ask_text", "ask_text"}));
    // The count stays at the single read from the first part, in every row including the malformed
    // range.
    QCOMPARE(engine->page_counts_asked(), 1);
}

void PdfToolsTest::extract_uses_the_first_document_and_reports_the_file() {
    open();
    tools->add_paths({"/d/first.pdf", "/d/second.pdf"});
    tools->list->item(1)->setSelected(true);
    engine->counts["/d/first.pdf"] = 10;
    engine->counts["/d/second.pdf"] = 3;
    // Typed out of order with spaces, pages 8, 5 and 1-3 become the zero-based, ascending {0, 1,
    // 2, 4, 7}, taken from the first document although the second is selected.
    dialogs.text_answers = {QString("8, 5 ,1-3")};
    dialogs.file_answers = {"/out/pages"};  // typed without a suffix
    tools->extract();
    QVERIFY(settled());
    QCOMPARE(tools->status(), QString::fromUtf8("Fichier créé : /out/pages.pdf"));
    auto writes = engine->recorded();
    QCOMPARE(writes.size(), std::size_t(1));
    QCOMPARE(writes[0].output, std::string("/out/pages.pdf"));
    QVERIFY((writes[0].sources == std::vector<PdfSource>{{"/d/first.pdf", false, {0, 1, 2, 4, 7}}}));
    QVERIFY(!writes[0].compress);

    // Deleting and compressing take the first document too; warnings say the source was repaired.
    engine->result.warnings = {"xref not found", "object 3 0 damaged"};
    dialogs.text_answers = {QString("2,4-6")};
    // Consumed in order: the deletion saves to kept.pdf, the compression to small.pdf.
    dialogs.file_answers = {"/out/kept.pdf", "/out/small.pdf"};
    tools->delete_pages();
    QVERIFY(settled());
    QCOMPARE(tools->status(),
             QString::fromUtf8("Fichier créé : /out/kept.pdf (document d'origine réparé, 2 avertissement(s))"));
    tools->compress();
    QVERIFY(settled());
    writes = engine->recorded();
    QCOMPARE(writes.size(), std::size_t(3));
    // Deleting 2 and 4-6 from ten pages keeps pages 1, 3, 7, 8, 9 and 10, zero-based {0, 2, 6, 7,
    // 8, 9}.
    QVERIFY((writes[1].sources == std::vector<PdfSource>{{"/d/first.pdf", false, {0, 2, 6, 7, 8, 9}}}));
    QVERIFY((writes[2].sources == std::vector<PdfSource>{{"/d/first.pdf", true, {}}}));
    QVERIFY(writes[2].compress);
    QVERIFY(!kinds(dialogs).contains("error"));
}

void PdfToolsTest::failures_show_their_box_and_interrupt_data() {
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("operation");  // 0 merge, 1 compress
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // A source failure is titled after its operation; an output failure gets the general "Outils
    // PDF" title.
    QTest::newRow("merge source") << int(PdfFailure::source) << 0 << "Fusionner des PDF"
                                  << "Fusion impossible.\n\nboom";
    QTest::newRow("compress source") << int(PdfFailure::source) << 1 << "Compresser un PDF"
                                     << "Compression impossible.\n\nboom";
    QTest::newRow("output") << int(PdfFailure::output) << 0 << "Outils PDF"
                            << QString::fromUtf8("Impossible de créer le document.\n\nboom");
}

void PdfToolsTest::failures_show_their_box_and_interrupt() {
    QFETCH(int, failure);
    QFETCH(int, operation);
    QFETCH(QString, title);
    QFETCH(QString, text);
    open();
    tools->add_paths({"/d/a.pdf", "/d/b.pdf"});
    // The failure message is shown after the operation's sentence and a blank line.
    engine->result = {static_cast<PdfFailure>(failure), "boom", {}};
    dialogs.file_answers = {"/out/x.pdf"};
    operation == 0 ? tools->merge() : tools->compress();
    QVERIFY(settled());
    QCOMPARE(kinds(dialogs), (QStringList{"save_file", "error"}));
    QCOMPARE(dialogs.shown[1].title, title);
    QCOMPARE(dialogs.shown[1].text, text);
    QCOMPARE(tools->status(), QString::fromUtf8("Création du document interrompue."));
    // A failed write leaves the document list as it was.
    QCOMPARE(items(tools->list), (QStringList{"/d/a.pdf", "/d/b.pdf"}));
}

void PdfToolsTest::output_that_is_a_source_is_refused() {
    testing::TempDir dir;
    testing::write_text(dir / "a.pdf", "%PDF");
    testing::write_text(dir / "b.pdf", "%PDF");
    open();
    const QString a = QString::fromStdString(path_to_utf8(dir / "a.pdf"));
    const QString b = QString::fromStdString(path_to_utf8(dir / "b.pdf"));
    tools->add_paths({a, b});
    // The answer reaches b.pdf through a "." component, and is still recognised as a source and
    // refused before the engine is called.
    dialogs.file_answers = {QString::fromStdString(path_to_utf8(dir.path() / "." / "b.pdf"))};
    const QString before = tools->status();
    tools->merge();
    QCOMPARE(kinds(dialogs), (QStringList{"save_file", "error"}));
    QCOMPARE(dialogs.shown[1].text,
             QString::fromUtf8("Choisissez un autre nom : « b.pdf » est un document d'origine."));
    QCOMPARE(tools->status(), before);
    QVERIFY(engine->recorded().empty());
}

void PdfToolsTest::absent_engine_shows_only_its_box() {
    engine->present = false;
    open();
    // Every action shows only the engine box, with or without documents, so the engine check comes
    // before merge's two-document check.
    for (bool with_documents : {false, true}) {
        if (with_documents) tools->add_paths({"/d/a.pdf", "/d/b.pdf"});
        for (auto action : {&PdfTools::merge, &PdfTools::extract, &PdfTools::delete_pages, &PdfTools::compress}) {
            dialogs.shown.clear();
            (tools->*action)();
            QCOMPARE(kinds(dialogs), QStringList{"error"});
            QCOMPARE(dialogs.shown[0].title, QString("Outils PDF"));
            QCOMPARE(dialogs.shown[0].text, ENGINE_MISSING);
        }
    }
    QCOMPARE(engine->page_counts_asked(), 0);
    QVERIFY(engine->recorded().empty());

    // A window opened without an engine behaves the same.
    delete tools->window();
    tools = open_pdf_tools(&parent, dialogs, nullptr);
    dialogs.shown.clear();
    tools->compress();
    QCOMPARE(kinds(dialogs), QStringList{"error"});
    QCOMPARE(dialogs.shown[0].text, ENGINE_MISSING);
}

void PdfToolsTest::long_work_runs_on_a_worker_and_escape_cancels() {
    open();
    QVERIFY(QTest::qWaitForWindowExposed(tools->window()));
    tools->add_paths({"/d/a.pdf", "/d/b.pdf"});
    engine->hold = true;
    dialogs.file_answers = {"/out/merged.pdf"};
    tools->merge();
    // busy() is already true when merge() returns, because the write runs on a worker.
    QVERIFY(tools->busy());
    // The window keeps running its event loop and shows the page reached.
    QTRY_VERIFY_WITH_TIMEOUT(tools->status().contains(QString::fromUtf8(" sur 10000")), 5000);
    QVERIFY(tools->status().startsWith("Page "));
    for (ToolButton* b : {tools->add_button, tools->remove_button, tools->merge_button, tools->extract_button,
                          tools->delete_button, tools->compress_button}) {
        QVERIFY(!b->enabled);
    }
    // The recorded count staying at 1 shows no second write started.
    tools->compress();  // ignored while busy
    QCOMPARE(engine->recorded().size(), std::size_t(1));

    // Escape reaches the held write through the cancel token, which returns the cancelled failure;
    // that ends in the cancelled status, not an error box.
    QTest::keyClick(tools->window(), Qt::Key_Escape);
    QVERIFY(settled());
    QCOMPARE(tools->status(), QString::fromUtf8("Création du document annulée."));
    QVERIFY(tools->merge_button->enabled);
    QVERIFY(!kinds(dialogs).contains("error"));
}

void PdfToolsTest::closing_the_window_during_a_write_cancels_it() {
    open();
    tools->add_paths({"/d/a.pdf"});
    engine->hold = true;
    dialogs.file_answers = {"/out/small.pdf"};
    tools->compress();
    // Waiting for a "Page " status makes sure the write is inside its hold loop before the window
    // closes.
    QTRY_VERIFY_WITH_TIMEOUT(tools->status().startsWith("Page "), 5000);
    QPointer<QWidget> window = tools->window();
    window->close();  // deleted on close: the worker is told to stop and joined
    QTRY_VERIFY(window.isNull());
    QVERIFY(tools.isNull());
    QCoreApplication::processEvents();  // the worker's last post finds nothing
}

void PdfToolsTest::keyboard() {
    open();
    QVERIFY(QTest::qWaitForWindowExposed(tools->window()));
    tools->add_paths({"/d/a.pdf", "/d/b.pdf", "/d/c.pdf"});
    tools->list->setFocus();
    tools->list->item(1)->setSelected(true);
    // Delete on the focused list removes the selected document, here b.
    QTest::keyClick(tools->list, Qt::Key_Delete);
    QCOMPARE(items(tools->list), (QStringList{"/d/a.pdf", "/d/c.pdf"}));

    tools->merge_button->setFocus();
    // Tab focus lets the keyboard reach the button; Space then activates it.
    QVERIFY(tools->merge_button->focusPolicy() & Qt::TabFocus);
    QTest::keyClick(tools->merge_button, Qt::Key_Space);
    QCOMPARE(kinds(dialogs), QStringList{"save_file"});  // the merge started and its save was cancelled
}

#ifdef VELMORA_TEST_QPDF
namespace {

// Text of each page, in document order, as read by the fixture reader.
QStringList page_texts(const std::filesystem::path& path) {
    QStringList out;
    for (const fx::PageView& page : fx::read_pages(path)) out << QString::fromStdString(page.text);
    return out;
}

// Paths with native separators, the form the status line is compared against.
QString native(const std::filesystem::path& path) {
    return QDir::toNativeSeparators(QString::fromStdString(path_to_utf8(path)));
}

// Sorted names, so directory contents compare regardless of iteration order.
std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(path_to_utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void PdfToolsTest::generated_documents_through_the_program_engine() {
    testing::TempDir dir;
    // a has three content streams per page, which the compression check below expects to become
    // one.
    fx::write_bytes(dir / "a.pdf", fx::raw_pdf({.pages = 3, .tag = "A", .streams_per_page = 3}));
    fx::write_bytes(dir / "b.pdf", fx::raw_pdf({.pages = 2, .tag = "B"}));
    const std::string a_bytes = fx::read_bytes(dir / "a.pdf"), b_bytes = fx::read_bytes(dir / "b.pdf");
    tools = open_pdf_tools(&parent, dialogs, pdf::make_pdf_engine());

    // Chosen through the open dialog, b then a, a twice.
    dialogs.files_answers = {{native(dir / "b.pdf"), native(dir / "a.pdf"), native(dir / "a.pdf")}};
    tools->add_documents();
    QCOMPARE(items(tools->list), (QStringList{native(dir / "b.pdf"), native(dir / "a.pdf")}));

    // Merge, in list order, to a name typed without its suffix.
    dialogs.file_answers = {native(dir / "merged")};
    tools->merge();
    QVERIFY(settled());
    QCOMPARE(tools->status(), QString::fromUtf8("Fichier créé : ") + native(dir / "merged.pdf"));
    QCOMPARE(page_texts(dir / "merged.pdf"), (QStringList{"B Page 1", "B Page 2", "A Page 1", "A Page 2", "A Page 3"}));

    // Move a to the front: remove b and add it again, then select b; extract takes a.
    tools->list->item(0)->setSelected(true);
    tools->remove_selected();
    tools->add_paths({native(dir / "b.pdf")});
    tools->list->item(1)->setSelected(true);
    // "3, 1" yields a's pages 1 and 3 in ascending order.
    dialogs.text_answers = {QString("3, 1")};
    dialogs.file_answers = {native(dir / "pages.pdf")};
    tools->extract();
    QVERIFY(settled());
    QCOMPARE(page_texts(dir / "pages.pdf"), (QStringList{"A Page 1", "A Page 3"}));

    dialogs.text_answers = {QString("2")};
    dialogs.file_answers = {native(dir / "kept.pdf")};
    tools->delete_pages();
    QVERIFY(settled());
    QCOMPARE(page_texts(dir / "kept.pdf"), (QStringList{"A Page 1", "A Page 3"}));

    // Compress joins each page's three streams into one Flate stream, same text.
    dialogs.file_answers = {native(dir / "small.pdf")};
    tools->compress();
    QVERIFY(settled());
    QCOMPARE(tools->status(), QString::fromUtf8("Fichier créé : ") + native(dir / "small.pdf"));
    const auto compressed = fx::read_pages(dir / "small.pdf");
    QCOMPARE(compressed.size(), std::size_t(3));
    for (const fx::PageView& page : compressed) {
        QCOMPARE(page.content_streams, 1);
        QVERIFY(page.filters == std::vector<std::string>{"/FlateDecode"});
    }
    QCOMPARE(page_texts(dir / "small.pdf"), (QStringList{"A Page 1", "A Page 2", "A Page 3"}));

    QVERIFY(!kinds(dialogs).contains("error"));
    // The sources are byte for byte unchanged, and the folder holds only the four outputs, with no
    // leftover temporary file.
    QVERIFY(fx::read_bytes(dir / "a.pdf") == a_bytes);
    QVERIFY(fx::read_bytes(dir / "b.pdf") == b_bytes);
    QVERIFY((listing(dir.path()) ==
             std::vector<std::string>{"a.pdf", "b.pdf", "kept.pdf", "merged.pdf", "pages.pdf", "small.pdf"}));
}

void PdfToolsTest::generated_documents_failures_are_error_boxes() {
    testing::TempDir dir;
    fx::write_bytes(dir / "a.pdf", fx::raw_pdf({.pages = 3}));
    fx::write_bytes(dir / "letter.pdf", "This is a letter, not a PDF document.\n");
    // Locked with an owner password that forbids extracting and assembling pages.
    fx::write_encrypted(fx::raw_pdf({.pages = 3}), dir / "locked.pdf",
                        {.owner_password = "o", .allow_extract = false, .allow_assemble = false});
    const auto before = listing(dir.path());
    tools = open_pdf_tools(&parent, dialogs, pdf::make_pdf_engine());

    // A source that is not a PDF fails the merge with the library's message.
    tools->add_paths({native(dir / "a.pdf"), native(dir / "letter.pdf")});
    dialogs.file_answers = {native(dir / "merged.pdf")};
    tools->merge();
    QVERIFY(settled());
    QCOMPARE(kinds(dialogs), (QStringList{"save_file", "error"}));
    QCOMPARE(dialogs.shown[1].title, QString("Fusionner des PDF"));
    // Only checks that the library's message follows the prefix and is not empty.
    QVERIFY2(dialogs.shown[1].text.startsWith("Fusion impossible.\n\n") &&
                 dialogs.shown[1].text.size() > QString("Fusion impossible.\n\n").size(),
             qPrintable(dialogs.shown[1].text));
    QCOMPARE(tools->status(), QString::fromUtf8("Création du document interrompue."));
    QCOMPARE(items(tools->list), (QStringList{native(dir / "a.pdf"), native(dir / "letter.pdf")}));

    // Extract from it: the page count fails, before the save dialog.
    tools->list->selectAll();
    tools->remove_selected();
    tools->add_paths({native(dir / "letter.pdf")});
    dialogs.shown.clear();
    dialogs.text_answers = {QString("1")};
    tools->extract();
    QVERIFY(settled());
    // The page count fails on letter.pdf, so no save dialog is shown.
    QCOMPARE(kinds(dialogs), (QStringList{"ask_text", "error"}));
    QCOMPARE(dialogs.shown[1].title, QString("Extraire des pages"));
    QVERIFY(!dialogs.shown[1].text.isEmpty());

    // A document whose owner forbids assembling: refused, not copied without its lock.
    tools->list->selectAll();
    tools->remove_selected();
    tools->add_paths({native(dir / "locked.pdf")});
    dialogs.shown.clear();
    dialogs.text_answers = {QString("1-2")};
    dialogs.file_answers = {native(dir / "pages.pdf")};
    tools->extract();
    QVERIFY(settled());
    // The locked file's page count succeeds and the save is asked; the write is refused
    // afterwards.
    QCOMPARE(kinds(dialogs), (QStringList{"ask_text", "save_file", "error"}));
    QCOMPARE(dialogs.shown[2].title, QString("Extraire des pages"));
    QCOMPARE(dialogs.shown[2].text,
             QString::fromUtf8("Ce document est protégé contre la modification : « locked.pdf »."));
    QCOMPARE(tools->status(), QString::fromUtf8("Création du document interrompue."));

    // Nothing written, no temporary file left.
    QVERIFY(listing(dir.path()) == before);
}

void PdfToolsTest::cancelling_a_write_of_the_program_engine_leaves_the_target() {
    testing::TempDir dir;
    // Fifty padded pages; out.pdf already exists with text that must survive a cancelled write.
    fx::write_bytes(dir / "a.pdf", fx::raw_pdf({.pages = 50, .filler = 2000}));
    testing::write_text(dir / "out.pdf", "the user's previous file");
    auto gated = std::make_shared<GatedEngine>(pdf::make_pdf_engine());
    tools = open_pdf_tools(&parent, dialogs, gated);
    QVERIFY(QTest::qWaitForWindowExposed(tools->window()));
    tools->add_paths({native(dir / "a.pdf")});

    gated->close_gate();
    dialogs.file_answers = {native(dir / "out.pdf")};
    tools->compress();
    // Returns once the worker is blocked at the gate with the write about to start; false after 5
    // s.
    QVERIFY(gated->wait_for_writes(1));
    QVERIFY(tools->busy());
    // Escape is pressed while the worker is still at the gate, so the real engine starts its write
    // already cancelled once the gate opens.
    QTest::keyClick(tools->window(), Qt::Key_Escape);
    gated->open_gate();
    QVERIFY(settled());
    QCOMPARE(tools->status(), QString::fromUtf8("Création du document annulée."));
    QVERIFY(!kinds(dialogs).contains("error"));
    QCOMPARE(fx::read_bytes(dir / "out.pdf"), std::string("the user's previous file"));
    QVERIFY((listing(dir.path()) == std::vector<std::string>{"a.pdf", "out.pdf"}));

    // The next write runs to its end and replaces the file.
    dialogs.file_answers = {native(dir / "out.pdf")};
    tools->compress();
    QVERIFY(settled());
    QCOMPARE(tools->status(), QString::fromUtf8("Fichier créé : ") + native(dir / "out.pdf"));
    QCOMPARE(page_texts(dir / "out.pdf").size(), 50);
}
#else
// Without qpdf the three slots exist and skip, so both builds list the same tests.
void PdfToolsTest::generated_documents_through_the_program_engine() {
    QSKIP("this build has no qpdf: the program's engine is the absent one");
}
void PdfToolsTest::generated_documents_failures_are_error_boxes() {
    QSKIP("this build has no qpdf: the program's engine is the absent one");
}
void PdfToolsTest::cancelling_a_write_of_the_program_engine_leaves_the_target() {
    QSKIP("this build has no qpdf: the program's engine is the absent one");
}
#endif

QTEST_MAIN(PdfToolsTest)
#include "test_pdf_tools.moc"
