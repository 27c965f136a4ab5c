// The drawn scrollbar and the scrolling frame: geometry as drawn, press and drag,
// and the program-wide wheel dispatch.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>

#include "ui/widgets/modern_vertical_scrollbar.h"
#include "ui/widgets/scroll_frame.h"

using namespace velmora;
using namespace velmora::ui;

namespace {

// A snapshot of one canvas line item: coordinates, width and fill.
struct Line {
    std::vector<double> coords;
    double width = 0;
    QString fill;
};

// Lines are returned in canvas.items() order. For the scrollbar, index 0 is the track and index 1,
// when present, is the thumb.
std::vector<Line> lines_of(const Canvas& canvas) {
    std::vector<Line> out;
    for (int id : canvas.items()) {
        if (canvas.kind(id) != ItemKind::line) continue;
        out.push_back({canvas.item_coords(id), canvas.option(id, "width").to_number(), canvas.text_option(id, "fill")});
    }
    return out;
}

// Delivers one wheel notch to `receiver` at `local` as the window system does (the
// event travels up to the parents until one accepts it); true when it was accepted.
bool wheel_at(QWidget* receiver, QPoint local, int delta = -120) {
    // The vertical angle delta is the only motion. The default -120 is one notch downward, and 120
    // goes back up.
    QWheelEvent event(QPointF(local), QPointF(receiver->mapToGlobal(local)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Marked spontaneous, QApplication handles the event like one from the window system, passing
    // it up to parents while it is ignored.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(receiver, &event);
    // The return value tells whether any receiver along the way accepted the notch.
    return event.isAccepted();
}

// A content block of a fixed height.
QWidget* block(int height) {
    // A fixed height makes content heights add up exactly: 80 + 920 = 1000.
    auto* w = new QLabel("content");
    w->setFixedHeight(height);
    return w;
}

// A plain widget outside any frame that accepts and counts each wheel event it receives.
class WheelCounter : public QWidget {
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override {
        ++wheels;
        e->accept();
    }
};

}  // namespace

class ScrollFrameTest : public QObject {
    Q_OBJECT
private slots:
    void drawn_geometry_data();
    void drawn_geometry();
    void press_on_thumb_end_drags_without_jump();
    void press_on_track_jumps_then_drags();
    void scrollbar_drives_a_table();
    void frame_follows_its_content();
    void wheel_scrolls_only_the_innermost_frame();
    void wheel_outside_frames_reaches_the_widget();
    void scrolling_widget_inside_keeps_the_wheel_until_its_end();
    void destroyed_frame_leaves_at_next_wheel();

private:
    Colors colors;
};

// Expected thumb ends for a 12x200 bar, or -1 where only the track should be drawn.
void ScrollFrameTest::drawn_geometry_data() {
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    // The track spans 7..193, 186 pixels long. The raw thumb 90..109 is shorter than allowed, so
    // it is widened to 34 pixels around its middle: 82..116.
    QTest::newRow("short thumb in the middle") << 0.45 << 0.55 << 82 << 116;
    // At the top, the thumb is also 34 long (7..41) but stays at the track's start.
    QTest::newRow("short thumb at the top") << 0.0 << 0.1 << 7 << 41;
    QTest::newRow("everything visible: no thumb") << 0.0 << 1.0 << -1 << -1;
    // Out-of-range fractions behave like 0..1, so everything is visible and no thumb is drawn.
    QTest::newRow("fractions clamped into 0..1") << -0.5 << 1.5 << -1 << -1;
}

void ScrollFrameTest::drawn_geometry() {
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(int, top);
    QFETCH(int, bottom);
    ModernVerticalScrollbar bar(nullptr, {}, colors);
    bar.resize(12, 200);
    bar.set(first, last);
    const auto lines = lines_of(bar);
    QVERIFY(!lines.empty());
    // The track is a vertical line down the centre at x = 6, inset 7 pixels at each end of the
    // 200-pixel height.
    QCOMPARE(lines[0].coords, (std::vector<double>{6, 7, 6, 193}));
    QCOMPARE(lines[0].width, 4.0);
    QCOMPARE(lines[0].fill, QString::fromStdString(colors["line"]));
    if (top < 0) {
        QCOMPARE(lines.size(), std::size_t(1));
        return;
    }
    QCOMPARE(lines.size(), std::size_t(2));
    QCOMPARE(lines[1].coords, (std::vector<double>{6, double(top), 6, double(bottom)}));
    QCOMPARE(lines[1].width, 7.0);
    QCOMPARE(lines[1].fill, QString::fromStdString(colors["accent"]));
}

void ScrollFrameTest::press_on_thumb_end_drags_without_jump() {
    std::vector<double> moves;
    ModernVerticalScrollbar bar(nullptr, [&](double f) { moves.push_back(f); }, colors);
    bar.resize(12, 200);
    bar.show();
    // The enlarged thumb is 82..116, so y = 109 lies inside it even though it is the raw end.
    bar.set(0.45, 0.55);  // thumb 90..109 before its minimum length
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 109));
    QVERIFY2(moves.empty(), "no jump");
    QVERIFY(bar.drag.has_value());
    QTest::mouseMove(&bar, QPoint(6, 128));
    QCOMPARE(moves.size(), std::size_t(1));
    // Only the pointer's travel counts: 19 pixels over the 186-pixel track, added to the starting
    // fraction 0.45.
    QCOMPARE(moves[0], 0.45 + 19 / 186.0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(6, 128));
    QVERIFY(!bar.drag.has_value());
    // After release, movement calls nothing more.
    QTest::mouseMove(&bar, QPoint(6, 150));
    QCOMPARE(moves.size(), std::size_t(1));
}

void ScrollFrameTest::press_on_track_jumps_then_drags() {
    std::vector<double> moves;
    ModernVerticalScrollbar bar(nullptr, {}, colors);
    // The scrolled view reports its new position, as a real view does.
    bar.command = [&](double f) {
        moves.push_back(f);
        bar.set(f, f + 0.1);
    };
    bar.resize(12, 200);
    bar.show();
    bar.set(0.45, 0.55);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(6, 150));
    QCOMPARE(moves.size(), std::size_t(1));
    // The jump centres the thumb under the pointer: (150 - 7) / 186 minus half the visible 0.1
    // span, about 0.7188.
    const double jumped = (150 - 7) / 186.0 - 0.05;
    QCOMPARE(moves[0], jumped);
    const auto thumb = lines_of(bar)[1].coords;
    QVERIFY2(thumb[1] <= 150 && 150 <= thumb[3], "the thumb lies under the pointer");
    QTest::mouseMove(&bar, QPoint(6, 160));
    // The drag continues from the jumped position: 10 pixels add 10 / 186.
    QCOMPARE(moves.back(), jumped + 10 / 186.0);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(6, 160));
}

void ScrollFrameTest::scrollbar_drives_a_table() {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* table = new QTreeWidget;
    for (int i = 0; i < 300; ++i) new QTreeWidgetItem(table, QStringList{QString("row %1").arg(i)});
    auto* bar = new ModernVerticalScrollbar(&window, {}, colors);
    // Following the table turns off the table's own scrollbar and mirrors its position into first
    // and last.
    bar->follow(table);
    row->addWidget(table);
    row->addWidget(bar);
    window.resize(300, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar* own = table->verticalScrollBar();
    QTRY_VERIFY(own->maximum() > 0);
    QCOMPARE(table->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(bar->first, 0.0);
    // 300 rows in about 240 pixels show only a small top fraction.
    QVERIFY(bar->last > 0.0 && bar->last < 0.2);

    // Setting the hidden scrollbar updates the drawn bar right away.
    own->setValue(own->maximum());  // the table reports its position
    QCOMPARE(bar->last, 1.0);
    QVERIFY(bar->first > 0.8);
    // A press near the top of the track moves the table up.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(own->value() < own->maximum() / 10);
    QVERIFY(bar->first < 0.1);
}

void ScrollFrameTest::frame_follows_its_content() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new ScrollFrame(&window, colors, "Card.TFrame");
    layout->addWidget(frame);
    frame->inner_layout()->addWidget(block(80));
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The inner widget is kept as wide as the canvas it sits on.
    QCOMPARE(frame->inner->width(), frame->canvas->width());
    QCOMPARE(frame->canvas->background(), QString::fromStdString(colors["card"]));

    // Content shorter than the frame: track only, and the wheel moves nothing.
    QCOMPARE(frame->yview(), std::make_pair(0.0, 1.0));
    QCOMPARE(lines_of(*frame->scrollbar).size(), std::size_t(1));
    // Short content is still taken by the frame's wheel handling, but the view cannot move.
    QVERIFY(wheel_at(frame->canvas, QPoint(50, 50)));
    QCOMPARE(frame->view_offset(), 0);

    // Content added later: the scroll region follows it.
    frame->inner_layout()->addWidget(block(920));
    // The layout settles later, so the test waits for 80 + 920 = 1000. With a 200-pixel view,
    // yview becomes 0..0.2.
    QTRY_COMPARE(frame->content_height(), 1000);
    QCOMPARE(frame->yview(), std::make_pair(0.0, 0.2));
    QCOMPARE(lines_of(*frame->scrollbar).size(), std::size_t(2));

    // One wheel step down is one visible height; up comes back; the view stays inside.
    QVERIFY(wheel_at(frame->inner, QPoint(10, 10)));
    QCOMPARE(frame->view_offset(), 200);
    QCOMPARE(frame->inner->y(), -200);
    QVERIFY(wheel_at(frame->canvas, QPoint(10, 10), 120));
    QCOMPARE(frame->view_offset(), 0);
    // Eight more notches would reach 1600, but the offset stops at 1000 - 200 = 800.
    for (int i = 0; i < 8; ++i) wheel_at(frame->canvas, QPoint(10, 10));
    QCOMPARE(frame->view_offset(), 800);
    QCOMPARE(frame->yview(), std::make_pair(0.8, 1.0));

    // The drawn scrollbar drives the view.
    QTest::mousePress(frame->scrollbar, Qt::LeftButton, {}, QPoint(6, 20));
    QTest::mouseRelease(frame->scrollbar, Qt::LeftButton, {}, QPoint(6, 20));
    QVERIFY(frame->view_offset() < 100);

    // The wheel over the frame's own scrollbar strip is not the frame's.
    frame->yview_moveto(0);
    // The frame does not accept a notch over its scrollbar strip, and the view stays put.
    QVERIFY(!wheel_at(frame->scrollbar, QPoint(6, 100)));
    QCOMPARE(frame->view_offset(), 0);
}

void ScrollFrameTest::wheel_scrolls_only_the_innermost_frame() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outer = new ScrollFrame(&window, colors);
    layout->addWidget(outer);
    outer->inner_layout()->addWidget(block(100));
    auto* nested = new ScrollFrame(outer->inner, colors);
    nested->setFixedHeight(150);
    outer->inner_layout()->addWidget(nested);
    outer->inner_layout()->addWidget(block(900));
    nested->inner_layout()->addWidget(block(1000));
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Outer content is 100 + 150 + 900 = 1150. Nested content is 1000.
    QTRY_COMPARE(outer->content_height(), 1150);
    QTRY_COMPARE(nested->content_height(), 1000);

    // Over the nested frame: the nested frame only.
    QWidget* content = nested->inner->findChild<QLabel*>();
    QVERIFY(wheel_at(content, QPoint(20, 20)));
    // Each frame steps by its own height: 150 for the nested one, while the outer frame is
    // untouched.
    QCOMPARE(nested->view_offset(), 150);
    QCOMPARE(outer->view_offset(), 0);

    // Over the outer frame beside the nested one: the outer frame only.
    QVERIFY(wheel_at(outer->inner, QPoint(20, 50)));
    // The outer frame steps by its 300-pixel view.
    QCOMPARE(outer->view_offset(), 300);
    QCOMPARE(nested->view_offset(), 150);

    // A hidden frame (a page not shown) never takes the wheel, even where it would lie.
    auto* hidden = new ScrollFrame(&window, colors);
    hidden->setGeometry(0, 0, 300, 300);
    hidden->hide();
    hidden->inner_layout()->addWidget(block(2000));
    // The inner widget is already shifted by 300, so local y = 400 is 100 pixels into the outer
    // view, the area the hidden frame overlaps. The outer frame moves to 600.
    QVERIFY(wheel_at(outer->inner, QPoint(20, 400)));
    QCOMPARE(outer->view_offset(), 600);
    QCOMPARE(hidden->view_offset(), 0);
}

void ScrollFrameTest::wheel_outside_frames_reaches_the_widget() {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* frame = new ScrollFrame(&window, colors);
    frame->inner_layout()->addWidget(block(1000));
    auto* other = new WheelCounter;
    layout->addWidget(frame);
    layout->addWidget(other);
    window.resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The program-wide wheel handler is in place, yet a widget outside every frame still gets its
    // own event.
    QVERIFY(ScrollFrame::_wheel_bound());
    QVERIFY(wheel_at(other, QPoint(5, 5)));
    QCOMPARE(other->wheels, 1);
    QCOMPARE(frame->view_offset(), 0);
}

void ScrollFrameTest::scrolling_widget_inside_keeps_the_wheel_until_its_end() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new ScrollFrame(&window, colors);
    layout->addWidget(frame);
    auto* text = new QPlainTextEdit;
    text->setPlainText(QString("line\n").repeated(200));
    text->setFixedHeight(100);
    frame->inner_layout()->addWidget(text);
    frame->inner_layout()->addWidget(block(1000));
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar* own = text->verticalScrollBar();
    QVERIFY(own->maximum() > 0);

    // The text box can still scroll, so it takes the notch and the frame stays put.
    QVERIFY(wheel_at(text->viewport(), QPoint(10, 10)));
    QVERIFY(own->value() > 0);
    QCOMPARE(frame->view_offset(), 0);

    own->setValue(own->maximum());
    // At the text's end, the notch passes to the frame, which moves one 300-pixel view.
    QVERIFY(wheel_at(text->viewport(), QPoint(10, 10)));
    QCOMPARE(own->value(), own->maximum());
    QCOMPARE(frame->view_offset(), 300);
}

void ScrollFrameTest::destroyed_frame_leaves_at_next_wheel() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* keep = new ScrollFrame(&window, colors);
    auto* gone = new ScrollFrame(&window, colors);
    layout->addWidget(keep);
    layout->addWidget(gone);
    keep->inner_layout()->addWidget(block(1000));
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The registry keeps a guarded pointer per frame. Frames from earlier tests may already be
    // null entries, so live ones are counted apart.
    const auto& list = ScrollFrame::_instances();
    const std::size_t count = list.size();
    const auto live = std::count_if(list.begin(), list.end(), [](const auto& f) { return !f.isNull(); });
    delete gone;
    // Deleting a frame nulls its entry without shrinking the list. `gone` was made last, so the
    // back entry is the null one.
    QCOMPARE(list.size(), count);
    QVERIFY(list.back().isNull());
    QVERIFY(wheel_at(keep->canvas, QPoint(5, 5)));
    // The next wheel prunes every null entry, leaving the live count minus `gone`.
    QCOMPARE(std::ptrdiff_t(list.size()), live - 1);
    for (const auto& f : list) QVERIFY(!f.isNull());
    // The wheel over `keep` still scrolls its 1000-pixel content.
    QVERIFY(keep->view_offset() > 0);
}

QTEST_MAIN(ScrollFrameTest)
#include "test_scroll_frame.moc"
