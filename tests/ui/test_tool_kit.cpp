// The tool window kit: window sizing and palette, the drawn button, entry, table and
// the hidden runner on the real launcher.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <signal.h>

#include <cerrno>
#include <fstream>

#include "app_fixture.h"
#include "os/factory.h"
#include "ui/tools/tool_kit.h"

using namespace velmora;
using namespace velmora::ui;
using namespace velmora::tools;

namespace {

// Returns the window's frame named "tool_shell", or null when there is none.
QFrame* shell_of(QWidget* window) { return window->findChild<QFrame*>("tool_shell"); }

// Signal 0 only probes the pid. Any error other than ESRCH, such as a lack of permission, counts
// as alive. A zombie also counts as alive, so a false result means the child was both killed and
// reaped.
bool process_alive(long long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

}  // namespace

class ToolKitTest : public QObject {
    Q_OBJECT
private slots:
    void window_size_data();
    void window_size();
    void window_grows_to_its_content();
    void window_is_dark_in_the_light_theme_and_closed_by_rebuild();
    void button_width_data();
    void button_width();
    void button_looks_data();
    void button_looks();
    void button_click_and_disable();
    void entry_and_tree();
    void run_replaces_invalid_utf8();
    void run_past_timeout_raises_and_leaves_no_child();

private:
    // The shared parent of the windows, buttons and entries. It lives as long as the test object.
    QWidget parent;
};

// Each expected geometry is centred on the screen. On the large screen, 920 × 568 sits at ((1920 −
// 920) / 2, (1080 − 568) / 2) = (500, 256). On 800 × 600, the window shrinks to 760 × 500 at (20,
// 50). A minimum height of 700 gives y = (1080 − 700) / 2 = 190.
void ToolKitTest::window_size_data() {
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("min_height");  // 0: none
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("large screen") << QSize(1920, 1080) << 920 << 0 << QRect(500, 256, 920, 568);
    QTest::newRow("1024 x 700") << QSize(1024, 700) << 920 << 0 << QRect(52, 66, 920, 568);
    QTest::newRow("800 x 600") << QSize(800, 600) << 920 << 0 << QRect(20, 50, 760, 500);
    QTest::newRow("minimum height") << QSize(1920, 1080) << 920 << 700 << QRect(500, 190, 920, 700);
}

void ToolKitTest::window_size() {
    QFETCH(QSize, screen);
    QFETCH(int, width);
    QFETCH(int, min_height);
    QFETCH(QRect, geometry);
    // The screen size is passed in, so the geometry does not depend on the machine that runs the
    // test.
    ToolWindow w = _window(&parent, "Nettoyage", "Sous-titre", width,
                           min_height ? std::optional<int>(min_height) : std::nullopt, screen);
    QPointer<QWidget> guard(w.window);
    QVERIFY(w.window->isWindow());
    QCOMPARE(w.window->parentWidget(), &parent);
    QCOMPARE(w.window->windowTitle(), QString::fromUtf8("Velmora \u2014 Nettoyage"));
    QVERIFY(w.window->isAncestorOf(w.content));
    QCoreApplication::processEvents();  // the idle step: little content keeps the size
    QCOMPARE(w.window->size(), geometry.size());
    QCOMPARE(w.window->pos(), geometry.topLeft());
    // The minimum size is 760 × 500, capped by the window's own size.
    QCOMPARE(w.window->minimumSize(), QSize(std::min(760, geometry.width()), std::min(500, geometry.height())));
    w.window->close();
    QTRY_VERIFY(guard.isNull());  // deleted on close
}

// The window grows to the shell's size hint plus 24 px each way and is re-centred. It is capped at
// the screen less 70 × 110, so 3000 × 2000 content gives 1850 × 970 on a 1920 × 1080 screen.
void ToolKitTest::window_grows_to_its_content() {
    const QSize screen(1920, 1080);
    ToolWindow w = _window(&parent, "Grand", "Contenu large", 920, std::nullopt, screen);
    auto* big = new QLabel("big");
    big->setMinimumSize(1300, 760);
    w.layout->addWidget(big);
    QCoreApplication::processEvents();
    const QSize wanted = shell_of(w.window)->sizeHint();
    QVERIFY(wanted.width() > 1300);
    QTRY_COMPARE(w.window->size(), QSize(wanted.width() + 24, wanted.height() + 24));
    QCOMPARE(w.window->pos(), QPoint((1920 - w.window->width()) / 2, (1080 - w.window->height()) / 2));
    delete w.window;

    ToolWindow huge = _window(&parent, "Immense", "", 920, std::nullopt, screen);
    auto* giant = new QLabel("giant");
    giant->setMinimumSize(3000, 2000);
    huge.layout->addWidget(giant);
    QCoreApplication::processEvents();
    QTRY_COMPARE(huge.window->size(), QSize(1850, 970));  // the screen less 70 x 110
    delete huge.window;
}

// The pixels are compared with the fixed BG, CARD and LINE colours even though the app is in the
// light theme. The content's left edge at x = 0 is the card border.
void ToolKitTest::window_is_dark_in_the_light_theme_and_closed_by_rebuild() {
    testing::AppFixture fixture;
    auto app = fixture.make();
    app->switch_theme();
    QCOMPARE(app->theme, std::string("light"));
    ToolWindow w = _window(app.get(), "Sombre", "Toujours sombre", 920, std::nullopt, QSize(1920, 1080));
    QPointer<QWidget> guard(w.window);
    QCoreApplication::processEvents();
    const QImage shot = w.window->grab().toImage();
    QCOMPARE(QColor(shot.pixel(4, 4)), QColor(BG));
    const QPoint in_card = w.content->mapTo(w.window, QPoint(8, 8));
    QCOMPARE(QColor(shot.pixel(in_card)), QColor(CARD));
    const QPoint border = w.content->mapTo(w.window, QPoint(0, 8));
    QCOMPARE(QColor(shot.pixel(border)), QColor(LINE));
    auto* title = w.window->findChild<QLabel*>("tool_title");
    QVERIFY(title);
    QCOMPARE(title->text(), QString("Sombre"));

    app->switch_theme();  // a rebuild destroys every child window
    QVERIFY(guard.isNull());
}

// Character widths map to pixels: 13 gives 106, 18 gives 147, and 10 gives 92, the row the test
// names as the minimum. Every button is 38 px high.
void ToolKitTest::button_width_data() {
    QTest::addColumn<double>("chars");
    QTest::addColumn<int>("pixels");
    QTest::newRow("13 characters") << 13.0 << 106;
    QTest::newRow("10 characters: the minimum") << 10.0 << 92;
    QTest::newRow("default 18") << 18.0 << 147;
}

void ToolKitTest::button_width() {
    QFETCH(double, chars);
    QFETCH(int, pixels);
    ToolButton* b = _button(&parent, "Analyser", [] {}, GREEN, chars);
    QCOMPARE(b->width(), pixels);
    QCOMPARE(b->height(), 38);
    // The body spans the pixel width less 2 on each side.
    double right = 0;
    // Only polygon items are measured, and their rightmost x must be the pixel width less 2.
    for (int id : b->items()) {
        if (b->kind(id) != ItemKind::polygon) continue;
        const auto c = b->item_coords(id);
        for (std::size_t i = 0; i < c.size(); i += 2) right = std::max(right, c[i]);
    }
    QCOMPARE(right, pixels - 2.0);
    delete b;
}

// Rest, hover, pressed and disabled each set the body fill and text colour. Hover is ignored when
// the button is disabled.
void ToolKitTest::button_looks_data() {
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("text");
    QTest::newRow("rest") << false << false << true << "#4d94ff" << "#ffffff";
    QTest::newRow("hover") << true << false << true << "#5ea5ff" << "#ffffff";
    QTest::newRow("pressed") << true << true << true << "#3b82f6" << "#ffffff";
    QTest::newRow("disabled") << true << false << false << "#3a404b" << "#929aa8";
}

void ToolKitTest::button_looks() {
    QFETCH(bool, hover);
    QFETCH(bool, pressed);
    QFETCH(bool, enabled);
    QFETCH(QString, fill);
    QFETCH(QString, text);
    ToolButton b(&parent, "Go", [] {}, BLUE);
    b.enabled = enabled;
    b.hover = hover;
    b.pressed = pressed;
    b.redraw();
    QCOMPARE(b.body_fill(), fill);
    // The first item's outline is the button colour lightened by 48.
    QCOMPARE(b.text_option(b.items()[0], "outline"), QString::fromStdString(_lighten(BLUE, 48)));
    for (int id : b.items()) {
        if (b.kind(id) == ItemKind::text) QCOMPARE(b.text_option(id, "fill"), text);
        // The line is a highlight 30 lighter than the body fill, running at y 6 from x 13 to 13 px
        // before the right edge.
        if (b.kind(id) == ItemKind::line) {
            QCOMPARE(b.text_option(id, "fill"), QString::fromStdString(_lighten(fill.toStdString(), 30)));
            QCOMPARE(b.item_coords(id), (std::vector<double>{13, 6, b.pixel_width() - 13.0, 6}));
        }
    }
}

// A click runs the callback once and shows ORANGE while pressed, and that look reverts after a
// moment. While the button is disabled, clicks are ignored and the body uses DISABLED_FILL.
void ToolKitTest::button_click_and_disable() {
    int runs = 0;
    ToolButton* b = _button(&parent, "Lancer", [&] { ++runs; }, ORANGE, 13);
    parent.show();
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 19));
    QCOMPARE(runs, 1);
    QVERIFY(b->pressed);
    QCOMPARE(b->body_fill(), QString(ORANGE));
    QTRY_VERIFY(!b->pressed);  // the pressed look lasts a moment
    QVERIFY(b->body_fill() != QString(ORANGE));

    b->set_enabled(false);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 19));
    QCOMPARE(runs, 1);
    QVERIFY(!b->pressed);
    QCOMPARE(b->body_fill(), QString(DISABLED_FILL));

    b->set_enabled(true);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(20, 19));
    QCOMPARE(runs, 2);
    b->set_enabled(false);  // disabling while pressed clears the pressed look
    QVERIFY(!b->pressed);
    QCOMPARE(b->body_fill(), QString(DISABLED_FILL));
    parent.hide();
    delete b;
}

// The entry and the TextVariable follow each other both ways. The entry is at least 40 zero-digit
// widths wide.
void ToolKitTest::entry_and_tree() {
    TextVariable variable("début");
    QLineEdit* entry = _entry(&parent, &variable, 40);
    QCOMPARE(entry->text(), QString("début"));
    variable.set("suite");
    QCOMPARE(entry->text(), QString("suite"));
    entry->setText("saisi");
    QCOMPARE(variable.get(), QString("saisi"));
    QVERIFY(entry->minimumWidth() >= 40 * QFontMetrics(entry->font()).horizontalAdvance('0'));
    delete entry;

    // Columns are named by key and headed by their labels. Widths are given only for the first two
    // columns.
    ToolTree* tree = _tree(&parent, {"name", "state", "path"}, {{"name", "Nom"}, {"state", "État"}, {"path", "Chemin"}},
                           {{"name", 220}, {"state", 90}});
    QCOMPARE(tree->headerItem()->text(1), QString("État"));
    QCOMPARE(tree->columnWidth(0), 220);
    QCOMPARE(tree->columnWidth(1), 90);
    QVERIFY(!tree->rootIsDecorated());
    // insert returns the row id: a generated one when none is given, otherwise the id passed in.
    // set and values address a row by id, with cells by column key.
    const QString a = tree->insert({"alpha", "on", "/a"});
    const QString b = tree->insert({"beta", "off", "/b"}, "beta");
    QCOMPARE(b, QString("beta"));
    QVERIFY(tree->set(a, "state", "off"));
    QCOMPARE(tree->values(a), (QStringList{"alpha", "off", "/a"}));
    QCOMPARE(tree->get_children(), (std::vector<QString>{a, b}));
    tree->delete_row(a);
    QCOMPARE(tree->get_children(), (std::vector<QString>{b}));
    std::string clicked;
    tree->on_heading = [&](const std::string& column) { clicked = column; };
    // Emitting the header signal directly checks that a click on section 2 reports the column key
    // "path".
    emit tree->header()->sectionClicked(2);
    QCOMPARE(clicked, std::string("path"));
    delete tree;
}

// Each invalid byte sequence in stdout and stderr becomes U+FFFD, including a lead byte followed
// by an ordinary character, which is replaced while the "(" is kept. The exit code 4 is passed
// through.
void ToolKitTest::run_replaces_invalid_utf8() {
    auto launcher = os::make_launcher();
    RunResult r = _run(*launcher, {"/bin/sh", "-c", "printf 'a\\377b\\303('; printf 'x\\376' >&2; exit 4"});
    QCOMPARE(r.exit_code, 4);
    QCOMPARE(QString::fromStdString(r.out), QString::fromUtf8("a\uFFFDb\uFFFD("));
    QCOMPARE(QString::fromStdString(r.err), QString::fromUtf8("x\uFFFD"));
}

// A timeout of 0.3 s must raise LaunchTimeout. The pid is written before the exec, so the file
// names the sleeping process.
void ToolKitTest::run_past_timeout_raises_and_leaves_no_child() {
    testing::TempDir dir;
    const auto pid_file = dir / "pid";
    auto launcher = os::make_launcher();
    bool timed_out = false;
    try {
        // exec keeps the shell's pid, so the recorded pid is the sleeping child itself.
        _run(*launcher, {"/bin/sh", "-c", "echo $$ > '" + pid_file.string() + "'; exec sleep 30"}, 0.3);
    } catch (const LaunchTimeout&) {
        timed_out = true;
    }
    QVERIFY(timed_out);
    long long pid = 0;
    std::ifstream(pid_file) >> pid;
    QVERIFY(pid > 0);
    QVERIFY2(!process_alive(pid), "the timed-out child is killed and reaped");
}

// QTEST_MAIN builds the application object and runs every slot of ToolKitTest.
QTEST_MAIN(ToolKitTest)
#include "test_tool_kit.moc"
