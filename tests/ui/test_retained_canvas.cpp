// Retained passes over the Canvas: what a redraw creates, moves, reconfigures and
// deletes, read back through the canvas's counters and items.
#include <QApplication>
#include <QtTest>

#include <algorithm>
#include <stdexcept>

#include "ui/widgets/canvas.h"

using namespace velmora::ui;

namespace {

struct Spec {
    ItemKind kind = ItemKind::rectangle;
    std::vector<double> coords;
    CanvasOptions options;
};
using Drawing = std::vector<Spec>;

// A drawing written for clearing and redrawing: it opens with "delete all".
std::vector<int> draw(Canvas& canvas, const Drawing& drawing) {
    // Inside retained_draw this "all" delete is not counted as a deletion and leaves the old items
    // to be matched by position: the unchanged-card row expects zero on every counter. Outside a
    // pass it empties the canvas.
    canvas.delete_items("all");
    std::vector<int> ids;
    // Ids are kept in drawing order, so second_pass can compare the two passes position by
    // position.
    for (const auto& s : drawing) ids.push_back(canvas.create(s.kind, s.coords, s.options));
    return ids;
}

std::vector<int> retained(Canvas& canvas, const Drawing& drawing) {
    // retained_draw hands back whatever the lambda returns, here the ids in drawing order.
    // no_canvas_runs_plainly shows the same pass-through with no canvas.
    return retained_draw(&canvas, [&] { return draw(canvas, drawing); });
}

// A small card: background, title, value, bar track and bar.
Drawing card(const QString& value = "42 %", double bar = 120) {
    // Eight items. `value` only changes the text of index 2, and `bar` only changes the right x of
    // index 4, so each data row can alter exactly one item.
    return {
        {ItemKind::polygon, {2, 2, 200, 2, 200, 80, 2, 80}, {{"fill", "#222732"}, {"smooth", 1}, {"outline", ""}}},
        {ItemKind::text, {12, 14}, {{"text", "CPU"}, {"fill", "#f9fafb"}, {"font", FontDesc{"Segoe UI", 10, "bold"}}}},
        {ItemKind::text, {12, 40}, {{"text", value}, {"fill", "#a8b0bd"}, {"font", FontDesc{"Segoe UI", 9, ""}}}},
        {ItemKind::rectangle, {12, 60, 188, 66}, {{"fill", "#454c59"}, {"outline", ""}}},
        {ItemKind::rectangle, {12, 60, bar, 66}, {{"fill", "#3b82f6"}, {"outline", ""}}},
        {ItemKind::line, {12, 70, 188, 70}, {{"fill", "#454c59"}, {"width", 1}}},
        {ItemKind::oval, {180, 8, 192, 20}, {{"fill", "#22c55e"}, {"outline", ""}}},
        {ItemKind::text, {100, 74}, {{"text", "x"}, {"fill", "#a8b0bd"}}},
    };
}

// The pointer taken from the "font" option lets tests compare font objects by identity. Any item
// without a font gives an empty FontRef.
FontRef font_of(const Canvas& canvas, int id) {
    const CanvasValue value = canvas.option(id, "font");
    return value.font() ? *value.font() : FontRef{};
}

}  // namespace

// Without this declaration, QTest::addColumn<Drawing> and QFETCH could not carry whole drawings in
// data rows.
Q_DECLARE_METATYPE(Drawing)

class RetainedCanvasTest : public QObject {
    Q_OBJECT
private slots:
    void second_pass_data();
    void second_pass();
    void reconfigures_only_the_changed_option();
    void first_pass_clears_plain_items();
    void shared_font_objects();
    void throwing_drawing_restores_and_trims();
    void no_canvas_runs_plainly();
};

// Each row gives two drawings and the counters expected from the second pass alone, since the
// first pass's counts are reset before it.
void RetainedCanvasTest::second_pass_data() {
    QTest::addColumn<Drawing>("first");
    QTest::addColumn<Drawing>("second");
    QTest::addColumn<int>("creations");
    QTest::addColumn<int>("deletions");
    QTest::addColumn<int>("moves");
    QTest::addColumn<int>("reconfigurations");

    // Same kind, coordinates and options at all eight positions, so every item is reused
    // untouched.
    QTest::newRow("unchanged card touches nothing") << card() << card() << 0 << 0 << 0 << 0;
    QTest::newRow("one changed text reconfigures one item") << card() << card("43 %") << 0 << 0 << 0 << 1;
    // Only the coordinates of index 4 change: 120 becomes 130. New coordinates count as a move,
    // not a reconfiguration.
    QTest::newRow("one changed length moves one item") << card() << card("42 %", 130) << 0 << 0 << 1 << 0;

    Drawing shorter = card();
    // Five items are left, so the line, oval and last text at indices 5, 6 and 7 have no
    // counterpart and are deleted.
    shorter.resize(shorter.size() - 3);
    QTest::newRow("three fewer items delete the last three") << card() << shorter << 0 << 3 << 0 << 0;

    Drawing oval = card();
    // Index 3 (the bar track) changes kind, so its old item cannot be reused: one deletion plus
    // one creation.
    oval[3].kind = ItemKind::oval;
    QTest::newRow("another kind at position 4 is recreated") << card() << oval << 1 << 1 << 0 << 0;

    Drawing longer = card();
    // Positions 8 and 9 have no earlier item, so both are created. Nothing is deleted.
    longer.push_back({ItemKind::rectangle, {0, 0, 5, 5}, {{"fill", "#ef4444"}}});
    longer.push_back({ItemKind::text, {3, 3}, {{"text", "new"}}});
    QTest::newRow("appended items are created") << card() << longer << 2 << 0 << 0 << 0;

    Drawing omitted = card();
    // With "fill" left out on the oval, its first-pass colour must survive. The end of second_pass
    // checks this, because the option loop no longer covers it.
    omitted[6].options.erase("fill");
    QTest::newRow("an omitted option changes nothing") << card() << omitted << 0 << 0 << 0 << 0;

    Drawing new_option = card();
    // An option absent from the first pass but given now counts as one reconfiguration of the last
    // text item.
    new_option[7].options["anchor"] = "w";
    QTest::newRow("an option given for the first time is applied") << card() << new_option << 0 << 0 << 0 << 1;
}

void RetainedCanvasTest::second_pass() {
    QFETCH(Drawing, first);
    QFETCH(Drawing, second);
    QFETCH(int, creations);
    QFETCH(int, deletions);
    QFETCH(int, moves);
    QFETCH(int, reconfigurations);

    Canvas canvas(nullptr, 200, 80);
    const std::vector<int> before = retained(canvas, first);
    // Resetting after the first pass keeps its eight creations out of the comparison below.
    canvas.reset_counters();
    const std::vector<int> after = retained(canvas, second);

    QCOMPARE(canvas.counters().creations, creations);
    QCOMPARE(canvas.counters().deletions, deletions);
    QCOMPARE(canvas.counters().moves, moves);
    QCOMPARE(canvas.counters().reconfigurations, reconfigurations);

    // Reused by position and kind; what was not drawn again is gone.
    std::vector<int> kept, created;
    for (std::size_t p = 0; p < after.size(); ++p) {
        // An id is expected to survive only when its position existed before and still holds the
        // same kind.
        const bool reusable = p < first.size() && first[p].kind == second[p].kind;
        if (reusable) {
            QCOMPARE(after[p], before[p]);
            kept.push_back(after[p]);
        } else {
            created.push_back(after[p]);
        }
    }
    // Every first-pass id that the second pass did not return must be gone from the canvas.
    for (int id : before) {
        if (std::find(after.begin(), after.end(), id) == after.end()) QVERIFY2(!canvas.exists(id), "surplus item deleted");
    }
    // New items lie above every reused one, in drawing order.
    std::vector<int> z = kept;
    z.insert(z.end(), created.begin(), created.end());
    QCOMPARE(canvas.items(), z);

    // The canvas shows the second drawing (options omitted this time keep their value).
    for (std::size_t p = 0; p < after.size(); ++p) {
        QCOMPARE(canvas.kind(after[p]), std::optional<ItemKind>(second[p].kind));
        QCOMPARE(canvas.item_coords(after[p]), second[p].coords);
        for (const auto& [name, value] : second[p].options) {
            // Fonts stay out of this string comparison. shared_font_objects checks them through
            // font_of.
            if (name == "font") continue;
            QCOMPARE(canvas.option(after[p], name).to_string(), value.to_string());
        }
    }
    // Only this row drops an option, so only here is the retained value checked.
    if (QByteArray(QTest::currentDataTag()).startsWith("an omitted option"))
        QCOMPARE(canvas.text_option(after[6], "fill"), QString("#22c55e"));
}

void RetainedCanvasTest::reconfigures_only_the_changed_option() {
    Canvas canvas(nullptr, 200, 80);
    const auto ids = retained(canvas, card());
    // A colour set on the item between passes survives a pass that changes only the
    // text: the reconfiguration carries the text option alone.
    canvas.itemconfigure(ids[2], {{"fill", "#ff00ff"}});
    canvas.reset_counters();
    retained(canvas, card("99 %"));
    // The fields read in order creations, deletions, moves, reconfigurations, the same order the
    // throwing test uses.
    QCOMPARE(canvas.counters(), (CanvasCounters{0, 0, 0, 1}));
    QCOMPARE(canvas.text_option(ids[2], "text"), QString("99 %"));
    QCOMPARE(canvas.text_option(ids[2], "fill"), QString("#ff00ff"));
}

// Items made before any pass are not matched by position. The first pass deletes both (2
// deletions) and creates all eight card items.
void RetainedCanvasTest::first_pass_clears_plain_items() {
    Canvas canvas(nullptr, 200, 80);
    const int plain1 = canvas.create_rectangle(0, 0, 10, 10);
    const int plain2 = canvas.create_text(5, 5, {{"text", "old"}});
    canvas.reset_counters();
    const auto ids = retained(canvas, card());
    QVERIFY(!canvas.exists(plain1));
    QVERIFY(!canvas.exists(plain2));
    QCOMPARE(canvas.items(), ids);
    QCOMPARE(canvas.counters().deletions, 2);
    QCOMPARE(canvas.counters().creations, long(card().size()));
    // The canvas reports itself as retained once a pass has run on it.
    QVERIFY(canvas.retained());
}

void RetainedCanvasTest::shared_font_objects() {
    // A description nobody else uses, so that the pool's growth is ours.
    const FontDesc bold{"Segoe UI", 7.25, "bold"};
    const FontDesc italic{"Segoe UI", 7.25, "italic"};
    // Pool size is read before any canvas exists, so later checks measure growth from here.
    const std::size_t pool = font_pool_size();

    Canvas a(nullptr, 100, 100), b(nullptr, 100, 100);
    const int t1 = a.create_text(1, 1, {{"text", "one"}, {"font", bold}});
    // t1 is made plainly on `a` and t2 inside a pass on `b`. Both must end up on the one pooled
    // object.
    const int t2 = retained_draw(&b, [&] { return b.create_text(1, 1, {{"text", "two"}, {"font", bold}}); });
    const FontRef f1 = font_of(a, t1), f2 = font_of(b, t2);
    QVERIFY(f1 && f2);
    QCOMPARE(f1.get(), f2.get());
    QVERIFY(f1->bold());
    // Two canvases asked for `bold`, yet the pool grew by one entry.
    QCOMPARE(font_pool_size(), pool + 1);

    const int t3 = a.create_text(1, 1, {{"text", "three"}, {"font", italic}});
    const FontRef f3 = font_of(a, t3);
    QVERIFY(f3);
    QVERIFY(f3.get() != f1.get());
    QVERIFY(f3->italic());
    // Same family and size but another style gives a separate entry.
    QCOMPARE(font_pool_size(), pool + 2);

    // A canvas made later (as after a rebuild) gets the same object.
    {
        Canvas later(nullptr, 10, 10);
        const int t4 = later.create_text(0, 0, {{"text", "four"}, {"font", bold}});
        QCOMPARE(font_of(later, t4).get(), f1.get());
    }
    // The canvas `later` is gone, yet the count stays at pool + 2. Its request reused the entry,
    // and entries outlive the canvases that used them.
    QCOMPARE(font_pool_size(), pool + 2);
}

void RetainedCanvasTest::throwing_drawing_restores_and_trims() {
    Canvas canvas(nullptr, 200, 80);
    // First pass: eight items whose ids are reused below.
    const auto ids = retained(canvas, card());
    canvas.reset_counters();
    bool thrown = false;
    try {
        retained_draw(&canvas, [&] {
            canvas.delete_items("all");
            const Drawing c = card("7 %");
            // The first three items are drawn again. Only index 2 differs ("7 %"), so the pass
            // records a single reconfiguration before it throws.
            for (int i = 0; i < 3; ++i) canvas.create(c[i].kind, c[i].coords, c[i].options);
            throw std::runtime_error("drawing failed");
        });
    } catch (const std::runtime_error& e) {
        thrown = QByteArray(e.what()) == "drawing failed";
    }
    QVERIFY2(thrown, "the failure reaches the caller");
    // What was drawn before the failure stays; the rest is trimmed.
    QCOMPARE(canvas.items(), std::vector<int>(ids.begin(), ids.begin() + 3));
    QCOMPARE(canvas.text_option(ids[2], "text"), QString("7 %"));
    QCOMPARE(canvas.counters(), (CanvasCounters{0, long(ids.size()) - 3, 0, 1}));

    // The canvas's own creation and delete are back: a plain item is neither reused
    // nor removed by the next pass, and "delete all" deletes again outside a pass.
    const int plain = canvas.create_rectangle(0, 0, 4, 4, {{"fill", "#ef4444"}});
    canvas.reset_counters();
    // Unlike in first_pass_clears_plain_items, the canvas has had a pass already. The plain
    // rectangle survives the pass with zero deletions and is not taken for any position.
    const auto again = retained(canvas, card("7 %"));
    QVERIFY(canvas.exists(plain));
    QVERIFY(std::find(again.begin(), again.end(), plain) == again.end());
    // Positions 3-7 were trimmed, so 8 - 3 = 5 items are created again.
    QCOMPARE(canvas.counters().creations, long(card().size()) - 3);
    QCOMPARE(canvas.counters().deletions, 0);
    // Outside a pass, "all" removes everything, the plain item included.
    canvas.delete_items("all");
    QVERIFY(canvas.items().empty());
}

void RetainedCanvasTest::no_canvas_runs_plainly() {
    int runs = 0;
    // With no canvas, the lambda runs once and its result comes back as is: ++runs * 10 = 10.
    const int result = retained_draw(static_cast<Canvas*>(nullptr), [&] { return ++runs * 10; });
    QCOMPARE(runs, 1);
    QCOMPARE(result, 10);
}

QTEST_MAIN(RetainedCanvasTest)
#include "test_retained_canvas.moc"
