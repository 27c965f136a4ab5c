// Renders the scrolling frame with its drawn scrollbar and a tool window with drawn
// buttons to PNG files in the build folder, for a person to look at.
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QtTest>

#include "ui/base/styles.h"
#include "ui/tools/tool_kit.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/scroll_frame.h"

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::tools;

namespace {

// Creates a "kit-screenshots" folder beside the test executable and returns its path; mkpath also
// succeeds when the folder already exists, so repeated runs overwrite the same files.
QString out_dir() {
    QDir dir(QCoreApplication::applicationDirPath());
    dir.mkpath("kit-screenshots");
    return dir.filePath("kit-screenshots");
}

// Samples every second pixel in each direction, a quarter of the picture, and counts the distinct
// QRgb values; a 420 x 320 grab gives 210 x 160 = 33600 samples.
int distinct_colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    }
    return seen.size();
}

// Saves the widget's picture and checks that it shows more than a plain fill.
void save_and_check(QWidget* widget, const QString& name) {
    const QString path = QDir(out_dir()).filePath(name);
    const QImage image = widget->grab().toImage();
    QVERIFY(image.save(path));
    // Reading the file back checks the PNG that was written to disk, not only the grab held in
    // memory.
    QImage back(path);
    QVERIFY2(!back.isNull(), qPrintable(path));
    QCOMPARE(back.size(), image.size());
    // More than 8 distinct colours rules out a plain fill or an almost empty picture; text,
    // borders and a scrollbar easily pass it.
    QVERIFY2(distinct_colours(back) > 8, qPrintable(path + " is blank"));
    qInfo("%s", qPrintable(path));
}

}  // namespace

// Each slot builds and destroys its own top-level widget; both share the one Colors value for the
// style sheet and the widgets.
class KitScreenshotsTest : public QObject {
    Q_OBJECT
private slots:
    void scroll_frame_with_drawn_scrollbar();
    void tool_window_with_drawn_buttons();

private:
    Colors colors;
};

void KitScreenshotsTest::scroll_frame_with_drawn_scrollbar() {
    QWidget window;
    window.setStyleSheet(build_style_sheet(colors));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* frame = new ScrollFrame(&window, colors, "Card.TFrame");
    layout->addWidget(frame);
    // Thirty rows of 28 px make 840 px of content, far above the 320 px window, so the frame has
    // something to scroll; the check below waits for more than 800.
    for (int i = 1; i <= 30; ++i) {
        auto* row = new QLabel(QString("Ligne %1 : contenu qui défile").arg(i));
        set_style(row, "CardTitle.TLabel");
        row->setFixedHeight(28);
        frame->inner_layout()->addWidget(row);
    }
    auto* buttons = new QHBoxLayout;
    // The buttons start without a parent; adding their layout to the window's layout reparents
    // them to the window, which then owns them.
    buttons->addWidget(new ActionButton(
        nullptr, "Désinstaller", [] {}, colors, true, 160));
    buttons->addWidget(new ActionButton(
        nullptr, "Plus", [] {}, colors, false, 120));
    layout->addLayout(buttons);
    window.resize(420, 320);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Polled, because the content height only settles once the shown window has run its layout.
    QTRY_VERIFY(frame->content_height() > 800);
    frame->yview_moveto(0.35);
    // Any first visible fraction above 0.3 is accepted, so a position rounded slightly below the
    // requested 0.35 still passes.
    QVERIFY(frame->scroll_first > 0.3);
    save_and_check(&window, "scroll_frame.png");
}

void KitScreenshotsTest::tool_window_with_drawn_buttons() {
    QWidget main_window;
    main_window.setStyleSheet(build_style_sheet(colors));
    ToolWindow w = _window(&main_window, "Nettoyage des navigateurs", "Caches, cookies et historique des navigateurs.",
                           920, std::nullopt, QSize(1280, 800));
    auto* tree = _tree(w.content, {"name", "size"}, {{"name", "Élément"}, {"size", "Taille"}}, {{"name", 420}});
    tree->insert({"Cache de Firefox", "128.4 Mo"});
    tree->insert({"Cookies de Chromium", "2.1 Mo"});
    w.layout->addWidget(tree, 1);
    w.layout->addWidget(_entry(w.content));
    auto* row = new QHBoxLayout;
    row->addWidget(_button(
        w.content, "Analyser", [] {}, BLUE, 13));
    row->addWidget(_button(
        w.content, "Nettoyer", [] {}, GREEN, 13));
    auto* off = _button(
        w.content, "Annuler", [] {}, RED, 10);
    off->set_enabled(false);
    row->addWidget(off);
    auto* hover = _button(
        w.content, "Rapport", [] {}, ORANGE, 13);
    // The hover flag is set directly and redrawn, with no mouse event, so this button is drawn
    // differently from its neighbours in the picture.
    hover->hover = true;
    hover->redraw();
    row->addWidget(hover);
    row->addStretch(1);
    w.layout->addLayout(row);
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    // Lets pending layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    save_and_check(w.window, "tool_window.png");
}

QTEST_MAIN(KitScreenshotsTest)
#include "test_kit_screenshots.moc"
