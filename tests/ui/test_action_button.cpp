// The keyboard-usable action button: looks per state, clicks and keys, width.
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QtTest>

#include "ui/draw/kit.h"
#include "ui/widgets/action_button.h"

using namespace velmora;
using namespace velmora::ui;

namespace {

// The drawn state of one button as the tests compare it: the polygon's fill, outline and flat
// coordinate list, plus the text colour and whether its font is bold.
struct Look {
    QString fill, outline, text_fill;
    bool bold = false;
    std::vector<double> shape;
};

// Walks every canvas item of the button: polygon items supply fill, outline and shape, text items
// supply text colour and boldness; if several items share a kind, the last one visited wins.
Look look_of(const ActionButton& b) {
    Look l;
    for (int id : b.items()) {
        if (b.kind(id) == ItemKind::polygon) {
            l.fill = b.text_option(id, "fill");
            l.outline = b.text_option(id, "outline");
            l.shape = b.item_coords(id);
        } else if (b.kind(id) == ItemKind::text) {
            l.text_fill = b.text_option(id, "fill");
            const CanvasValue font = b.option(id, "font");
            // Bold stays false unless the font option holds a font and that font is non-null, so
            // the double dereference only runs when both checks pass.
            l.bold = font.font() && *font.font() && (*font.font())->bold();
        }
    }
    return l;
}

}  // namespace

class ActionButtonTest : public QObject {
    Q_OBJECT
private slots:
    void looks_data();
    void looks();
    void disabled_ignores_clicks_until_enabled();
    void tab_then_space_fires_once();
    void drawn_at_laid_out_width();
    void command_may_destroy_its_button();

private:
    // Palette used to turn colour keys such as "accent" into the strings the canvas items hold.
    Colors colors;
};

// Each row gives the button kind, the state applied, whether the pointer is over it, the expected
// fill and text colour (palette keys, or literal colours starting with '#'), boldness, and whether
// invoke runs the command; e.g. "primary disabled under the pointer" expects the card fill to win
// over hover and no run.
void ActionButtonTest::looks_data() {
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("text_fill");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("fires");

    QTest::newRow("primary") << true << "normal" << false << "accent"
                             << "#ffffff" << true << true;
    QTest::newRow("primary disabled") << true << "disabled" << false << "card"
                                      << "muted" << true << false;
    QTest::newRow("primary disabled under the pointer") << true << "disabled" << true << "card"
                                                        << "muted" << true << false;
    QTest::newRow("plain") << false << "normal" << false << "card_soft"
                           << "text" << false << true;
    QTest::newRow("plain under the pointer") << false << "normal" << true << "accent_hover"
                                             << "#ffffff" << false << true;
    QTest::newRow("state active enables") << false << "active" << false << "card_soft"
                                          << "text" << false << true;
}

void ActionButtonTest::looks() {
    QFETCH(bool, primary);
    QFETCH(QString, state);
    QFETCH(bool, hover);
    QFETCH(QString, fill);
    QFETCH(QString, text_fill);
    QFETCH(bool, bold);
    QFETCH(bool, fires);
    // Row values starting with '#' are compared as they stand, any other value is looked up in the
    // palette, so "accent" becomes colors["accent"].
    auto colour = [this](const QString& key) {
        return key.startsWith('#') ? key : QString::fromStdString(colors[key.toStdString()]);
    };

    int runs = 0;
    ActionButton button(
        nullptr, "Désinstaller", [&] { ++runs; }, colors, primary);
    // Disabling first makes every row's state a change away from disabled, so the "normal" and
    // "active" rows also check that the button becomes enabled again.
    button.configure({{"state", "disabled"}});
    button.configure({{"state", state}});
    button.set_hover(hover);
    const Look l = look_of(button);
    QCOMPARE(l.fill, colour(fill));
    QCOMPARE(l.text_fill, colour(text_fill));
    QCOMPARE(l.bold, bold);
    QCOMPARE(l.outline, QString());  // no outline without the focus
    // invoke runs the command only when the state is enabled, so runs stays 0 for the disabled
    // rows.
    button.invoke();
    QCOMPARE(runs, fires ? 1 : 0);
}

void ActionButtonTest::disabled_ignores_clicks_until_enabled() {
    int runs = 0;
    ActionButton button(
        nullptr, "Go", [&] { ++runs; }, colors, true);
    button.resize(190, 36);
    button.show();
    button.configure({{"state", "disabled"}, {"width", 200}});
    QCOMPARE(button.configured_width(), 200);  // the other options go to the canvas
    // The point (50, 18) lies inside the 190 by 36 button; it is disabled, so the click must not
    // run the command.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(50, 18));
    QCOMPARE(runs, 0);
    QCOMPARE(look_of(button).fill, QString::fromStdString(colors["card"]));

    // config, like configure, changes the state: the fill moves from card to accent and the text
    // turns white.
    button.config({{"state", "normal"}});
    QCOMPARE(look_of(button).fill, QString::fromStdString(colors["accent"]));
    QCOMPARE(look_of(button).text_fill, QString("#ffffff"));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(50, 18));
    QCOMPARE(runs, 1);
}

void ActionButtonTest::tab_then_space_fires_once() {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    auto* before = new QLineEdit;
    int runs = 0;
    auto* button = new ActionButton(
        &window, "Menu", [&] { ++runs; }, colors);
    row->addWidget(before);
    row->addWidget(button);
    window.show();
    // Keyboard focus only moves in the active window; qWaitForWindowActive fails the test if
    // activation never arrives.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    // Focus changes arrive through the event loop, so QTRY_VERIFY polls instead of checking once.
    QTRY_VERIFY(before->hasFocus());

    QTest::keyClick(before, Qt::Key_Tab);
    QTRY_VERIFY(button->hasFocus());
    // Keyboard focus draws the accent outline, which the looks test expects to be absent without
    // focus.
    QCOMPARE(look_of(*button).outline, QString::fromStdString(colors["accent"]));
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(runs, 1);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(runs, 2);
    // Keys other than Space and Return leave the count at 2.
    QTest::keyClick(button, Qt::Key_A);
    QCOMPARE(runs, 2);

    before->setFocus();
    QTRY_VERIFY(!button->hasFocus());
    QCOMPARE(look_of(*button).outline, QString());
}

// Asked for 180 pixels, the button is stretched by the margin-free layout to the holder's fixed
// 240; the drawn polygon must follow the real width, not the requested one.
void ActionButtonTest::drawn_at_laid_out_width() {
    QWidget holder;
    auto* row = new QHBoxLayout(&holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* button = new ActionButton(
        &holder, "Wide", [] {}, colors, false, 180);
    row->addWidget(button);
    holder.setFixedWidth(240);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    QCOMPARE(button->width(), 240);
    const auto shape = look_of(*button).shape;
    // 24 numbers are 12 points stored as x, y pairs.
    QCOMPARE(shape.size(), std::size_t(24));
    double right = 0;
    // Even indices hold x coordinates, so the maximum is the shape's right edge.
    for (std::size_t i = 0; i < shape.size(); i += 2) right = std::max(right, shape[i]);
    // A 240-wide button puts the right edge at 238, two pixels inside.
    QCOMPARE(right, 238.0);
    QCOMPARE(button->height(), 36);
}

// A button whose command deletes it (as a rebuild does) is not touched again: the
// command's own captures stay readable to the end, and no pressed-look timer
// fires into the freed button. ASan builds turn a fault here into a failure.
void ActionButtonTest::command_may_destroy_its_button() {
    // A local palette and DrawKit, the kit being needed to build the ToolRow below.
    Colors colors;
    DrawKit kit(colors, {});
    // A press alone: the widget is gone before any release could reach it.
    auto press = [](Canvas* c) {
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), c->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(c, &event);
    };
    // Lives outside each button, so its fields stay valid after the button is deleted inside its
    // own command.
    struct Probe {
        int runs = 0;
        std::string after;  // read after the delete, from the command's capture
    };
    {
        Probe probe;
        // QPointer turns null when the widget is deleted, letting the test check the deletion
        // without touching freed memory.
        QPointer<Canvas> button;
        const std::string marker = "still readable";
        // marker is captured by value, so reading it after the delete checks that the command's
        // storage is still alive while the command runs.
        button = new SoftButton(nullptr, "Go", "#3b82f6", [&probe, &button, marker] {
            ++probe.runs;
            delete button.data();
            probe.after = marker;
        });
        button->show();
        press(button);
        // A press alone is enough to run the command and delete the button.
        QVERIFY(button.isNull());
        QCOMPARE(probe.runs, 1);
        QCOMPARE(probe.after, marker);
    }
    {
        Probe probe;
        QPointer<Canvas> row;
        const std::string marker = "row capture";
        // The same pattern for a tool row, which also takes the kit, palette and texts.
        row = new ToolRow(nullptr, kit, colors, "Zorvik", "Tools", "#3b82f6", "Open", [&probe, &row, marker] {
            ++probe.runs;
            delete row.data();
            probe.after = marker;
        });
        row->show();
        press(row);
        QVERIFY(row.isNull());
        QCOMPARE(probe.after, marker);
    }
    {
        Probe probe;
        QPointer<Canvas> action;
        const std::string marker = "action capture";
        // The same pattern for an ActionButton.
        action = new ActionButton(
            nullptr, "Go",
            [&probe, &action, marker] {
                ++probe.runs;
                delete action.data();
                probe.after = marker;
            },
            colors);
        action->show();
        press(action);
        QVERIFY(action.isNull());
        QCOMPARE(probe.after, marker);
    }
    QTest::qWait(200);  // past every pressed-look timer
}

QTEST_MAIN(ActionButtonTest)
#include "test_action_button.moc"
