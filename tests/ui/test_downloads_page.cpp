// The downloads page: 22 buttons two a line with the maker's programs first,
// the dated title in both languages, colours that ignore the theme, and a
// click that opens one address and leaves the page as it was.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "app_fixture.h"
#include "core/draw/shapes.h"
#include "core/online/links.h"
#include "ui/draw/kit.h"
#include "ui/pages/downloads_page.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;
using velmora::testing::page_of;

namespace {

struct Downloads {
    AppFixture fixture;
    std::unique_ptr<ui::HalvexApp> app;

    explicit Downloads(const char* config = nullptr) {
        if (config) velmora::testing::write_text(fixture.services().app_data_dir / "config.json", config);
        app = fixture.make();
        // A fixed 1280×800 window gives the two-column geometry checks below a known width to lay
        // out against.
        app->resize(1280, 800);
        app->show();
        app->show_page("telechargements");
        // Processing events for 30 ms lets queued show and layout events run, so row positions and
        // visibility are settled before any test reads them.
        QTest::qWait(30);
    }
    ui::DownloadsPage& page() { return page_of<ui::DownloadsPage>(*app, "telechargements"); }
    // at() throws for an index past the row list instead of reading beyond it. data() hands back
    // the plain widget pointer, which callers check with QVERIFY before use.
    ui::ToolRow* row(std::size_t i) { return page().rows.at(i).data(); }
};

// What the row draws where its colour shows: the initials' circle, or, for the
// maker's programs drawn with their icon, nothing of it until hovered.
QString circle_fill(ui::ToolRow* row) {
    // Walks the row's drawn items in order and returns the fill of the first oval. It returns an
    // empty QString when the row has no oval, which is the case for rows drawn with an icon.
    for (int id : row->items()) {
        if (row->kind(id) == ui::ItemKind::oval) return row->text_option(id, "fill");
    }
    return {};
}
// Stops at the first image item; a row with no image item gives false.
bool has_image(ui::ToolRow* row) {
    for (int id : row->items()) {
        if (row->kind(id) == ui::ItemKind::image) return true;
    }
    return false;
}

}  // namespace

class DownloadsPageTest : public QObject {
    Q_OBJECT
private slots:
    void twenty_two_rows_in_eleven_lines();
    void title_in_both_languages_data();
    void title_in_both_languages();
    void colours_ignore_the_theme();
    void click_opens_one_address_and_keeps_the_page();
    void keyboard_opens_the_focused_row();
};

void DownloadsPageTest::twenty_two_rows_in_eleven_lines() {
    Downloads d;
    ui::DownloadsPage& page = d.page();
    // Exactly 22 rows, indexed in the same order as online::WEB_TOOLS. Each row must show that
    // entry's name and category as text.
    QCOMPARE(page.rows.size(), std::size_t(22));
    for (std::size_t i = 0; i < 22; ++i) {
        ui::ToolRow* row = d.row(i);
        QVERIFY(row);
        QVERIFY(row->isVisible());
        QVERIFY(!row->find_text(QString::fromUtf8(online::WEB_TOOLS[i].name)).empty());
        QVERIFY(!row->find_text(QString::fromUtf8(online::WEB_TOOLS[i].category)).empty());
        // An odd index is a right-hand cell. It shares its left neighbour's y, starts past that
        // neighbour's right edge, and has the same width within 1 px, allowing for an odd width
        // split in two. For example, row 1 is checked against row 0.
        if (i % 2 == 1) {
            ui::ToolRow* left = d.row(i - 1);
            QCOMPARE(row->y(), left->y());
            QVERIFY(row->x() > left->x() + left->width());
            QVERIFY(std::abs(row->width() - left->width()) <= 1);
        } else if (i >= 2) {
            QVERIFY(row->y() > d.row(i - 2)->y());
            QCOMPARE(row->x(), d.row(0)->x());
        }
    }
    // 11 lines; the first two hold the maker's programs, drawn with their own icons.
    QVERIFY(d.row(21)->y() > d.row(19)->y());
    // Rows 20 and 21 share a line below rows 18 and 19, so the 22 rows fill exactly 11 lines of
    // two.
    QCOMPARE(d.row(21)->y(), d.row(20)->y());
    // Rows 0 to 3 are the maker's entries. Their category starts with the maker's name, they draw
    // an image, and none sits below row 2, so they fill the first two lines.
    for (std::size_t i = 0; i < 4; ++i) {
        QVERIFY2(QString::fromUtf8(online::WEB_TOOLS[i].category).startsWith("Kestrane"), online::WEB_TOOLS[i].name);
        QVERIFY2(has_image(d.row(i)), online::WEB_TOOLS[i].name);
        QVERIFY(d.row(i)->y() <= d.row(2)->y());
    }
    // Row 4 is the first row on the third line, so nothing from another vendor shares the first
    // two lines.
    QVERIFY(d.row(4)->y() > d.row(2)->y());
    // Other vendors' rows show drawn initials, never a logo.
    for (std::size_t i = 4; i < 22; ++i) {
        QVERIFY2(!has_image(d.row(i)), online::WEB_TOOLS[i].name);
        QVERIFY2(!circle_fill(d.row(i)).isEmpty(), online::WEB_TOOLS[i].name);
        // The text the row shows must be exactly what tool_initials() returns for the tool's name.
        QVERIFY(!d.row(i)->find_text(QString::fromStdString(tool_initials(online::WEB_TOOLS[i].name))).empty());
    }
    // One fixed case pins the initials shown for row 17 to a known two-letter value.
    QVERIFY(!d.row(17)->find_text("GC").empty());
}

void DownloadsPageTest::title_in_both_languages_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("title");
    // An empty config means no file is written, so this row checks the title in the default
    // language.
    QTest::newRow("fr") << QString() << QString::fromUtf8("Téléchargements officiels (à jour au 04/08/2026)");
    QTest::newRow("en") << QString(R"({"language":"en"})") << QString("Official downloads (verified on 04/08/2026)");
}

void DownloadsPageTest::title_in_both_languages() {
    QFETCH(QString, config);
    QFETCH(QString, title);
    const std::string text = config.toStdString();
    // The std::string outlives the constructor call that receives its c_str(). An empty config
    // becomes nullptr, so no file is written.
    Downloads d(config.isEmpty() ? nullptr : text.c_str());
    QVERIFY(d.page().title);
    QCOMPARE(d.page().title->text(), title);
    QVERIFY(d.page().title->isVisible());
}

// The colour a row shows: the initials' circle, and on hover the bottom line,
// which is the colour mixed 18 % toward white (the maker's rows have an icon
// instead of a circle).
std::pair<QString, QString> shown_colours(ui::ToolRow* row) {
    // The enter event uses (5, 5) for local, window and screen positions. It puts the row in its
    // hovered state, which is when the bottom line item carries its fill.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(row, &enter);
    QString line;
    // If several line items exist, the fill of the last one is the one kept.
    for (int id : row->items()) {
        if (row->kind(id) == ui::ItemKind::line) line = row->text_option(id, "fill");
    }
    // Sending a leave event restores the unhovered state, so each call starts from the same state.
    // The circle fill is then read unhovered.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    return {circle_fill(row), line};
}

void DownloadsPageTest::colours_ignore_the_theme() {
    Downloads d;
    std::vector<std::pair<QString, QString>> before;
    for (std::size_t i = 0; i < 22; ++i) {
        const auto shown = shown_colours(d.row(i));
        // For every row, the hover line must be the tool's colour mixed 18 % toward white by
        // _mix_color. Only rows from 4 on check the circle, because rows 0 to 3 draw an icon
        // instead.
        QCOMPARE(shown.second, QString::fromStdString(_mix_color(online::WEB_TOOLS[i].color, "#ffffff", 0.18)));
        if (i >= 4) QCOMPARE(shown.first, QString::fromUtf8(online::WEB_TOOLS[i].color));
        before.push_back(shown);
    }
    // Remembering the dark card colour proves that switch_theme really changed the palette.
    // Without it, equal colours afterwards would prove nothing.
    const std::string dark_card = d.app->COLORS["card"];
    d.app->switch_theme();
    QCOMPARE(d.app->theme_name(), std::string("light"));
    QVERIFY(d.app->COLORS["card"] != dark_card);
    // After the theme switch the page is shown again. QTRY_COMPARE waits until it again holds 22
    // rows before the colours are read a second time.
    d.app->show_page("telechargements");
    QTRY_COMPARE(d.page().rows.size(), std::size_t(22));
    for (std::size_t i = 0; i < 22; ++i) {
        QVERIFY(d.row(i));
        // Each row's circle and hover colours must match the pair captured under the first theme,
        // index by index.
        QCOMPARE(shown_colours(d.row(i)), before[i]);
    }
}

void DownloadsPageTest::click_opens_one_address_and_keeps_the_page() {
    // Four indexes are checked: the first, the last and two between them. Each gets a fresh
    // Downloads, so opened_urls starts empty every time.
    for (std::size_t i : {0u, 7u, 14u, 21u}) {
        Downloads d;
        ui::ToolRow* row = d.row(i);
        // The click lands at half the row's width and 29 px down, which is inside the row's area.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 29));
        QCOMPARE(d.fixture.opened_urls.size(), std::size_t(1));
        QCOMPARE(d.fixture.opened_urls[0], std::string(online::WEB_TOOLS[i].address));
        // Opening a link must show no dialog.
        QVERIFY(d.fixture.dialogs.shown.empty());
        // The same page, the same rows.
        QCOMPARE(d.app->current_page(), std::string("telechargements"));
        QCOMPARE(d.page().rows.size(), std::size_t(22));
        // The row at index i must be the very same widget pointer, proving the click did not
        // rebuild the page.
        QCOMPARE(d.row(i), row);
        // QTRY_VERIFY waits until the row's pressed flag has dropped back.
        QTRY_VERIFY(!row->pressed);
    }
}

void DownloadsPageTest::keyboard_opens_the_focused_row() {
    Downloads d;
    ui::ToolRow* row = d.row(9);
    // Space on the row opens exactly its own address once.
    QTest::keyClick(row, Qt::Key_Space);
    QCOMPARE(d.fixture.opened_urls, std::vector<std::string>{online::WEB_TOOLS[9].address});
    // Any other key, such as A, opens nothing, so the list still holds one address.
    QTest::keyClick(row, Qt::Key_A);
    QCOMPARE(d.fixture.opened_urls.size(), std::size_t(1));
}

int main(int argc, char** argv) {
    // The platform must be chosen before the application object is constructed, because Qt loads
    // its platform plugin then. Offscreen lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    DownloadsPageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_downloads_page.moc"
