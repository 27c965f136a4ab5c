// The assistance page: remote tool cards (initials, hover, press, one open per
// click), the maker's link rows, the donation card that acts on a release on
// its button, the widths cards keep on a narrow page, the update button and
// the footer.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app_fixture.h"
#include "core/app/palette.h"
#include "core/draw/shapes.h"
#include "core/online/links.h"
#include "ui/draw/kit.h"
#include "ui/features/update_check.h"
#include "ui/pages/assistance_page.h"
#include "ui/pages/donation_card.h"
#include "ui/pages/remote_tool_card.h"
#include "ui/pages/software_link_row.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;
using velmora::testing::page_of;

namespace {

// Drives the assistance page of a fully built app through its public widgets and the fixture's
// recorders. Each test builds an `Assistance`, which optionally writes a config file and a
// donation address before the app is made, then shows the page at 1280×800. The tests click, hover
// and resize the canvases, then check two things: the canvas items each widget drew (tags,
// coordinates, fills, texts), and what the fixture recorded (opened URLs, shown dialogs, launcher
// calls). The small helpers read canvas items back as ids, x coordinates or a right edge, so
// drawing can be checked without pixels.
struct Assistance {
    AppFixture fixture;
    std::unique_ptr<ui::HalvexApp> app;

    explicit Assistance(const char* config = nullptr, const char* donation = nullptr) {
        // The config file is written before `fixture.make()` so the app is built with it; a null
        // argument leaves the default, French, setup.
        if (config) velmora::testing::write_text(fixture.services().app_data_dir / "config.json", config);
        if (donation) fixture.environment.vars[online::DONATION_URL_VARIABLE] = donation;
        app = fixture.make();
        app->resize(1280, 800);
        app->show();
        app->show_page("assistance");
        // Gives the event loop a moment to lay out and draw the shown page before any item is
        // read.
        QTest::qWait(30);
    }
    ui::AssistancePage& page() { return page_of<ui::AssistancePage>(*app, "assistance"); }
    ui::RemoteToolCard* card(std::size_t i) { return page().remote_cards.at(i).data(); }
    ui::DonationCard* donation() { return page().donation_card.data(); }
};

// Collects the ids of every canvas item of one kind, in the order `items()` returns them; an empty
// result means the canvas drew none.
std::vector<int> items_of(ui::Canvas* c, ui::ItemKind kind) {
    std::vector<int> found;
    for (int id : c->items()) {
        if (c->kind(id) == kind) found.push_back(id);
    }
    return found;
}

// The right end of the rounded body (tagged "body"): the width it was drawn at.
double body_right(ui::Canvas* c) {
    // Starts at 0, so a canvas without a "body" item reports 0 rather than failing.
    double right = 0;
    for (int id : c->find_withtag("body")) {
        const auto coords = c->item_coords(id);
        // Coordinates alternate x, y, so stepping by 2 visits only the x values; the largest of
        // them is the body's right edge.
        for (std::size_t k = 0; k < coords.size(); k += 2) right = std::max(right, coords[k]);
    }
    return right;
}

// The x range of the text items showing `text` (their anchor point).
std::optional<double> text_x(ui::Canvas* c, const QString& text) {
    const auto ids = c->find_text(text);
    if (ids.empty()) return std::nullopt;
    // Only the first match is used, and its first coordinate is the x of its anchor.
    return c->item_coords(ids.front()).at(0);
}

// Sends the press and the release as two events at possibly different points, which `mouseClick`
// cannot do; the donation tests use this to split a click across the button edge.
void press_release(ui::Canvas* c, QPointF press, QPointF release) {
    QTest::mousePress(c, Qt::LeftButton, {}, press.toPoint());
    QTest::mouseRelease(c, Qt::LeftButton, {}, release.toPoint());
}

}  // namespace

class AssistancePageTest : public QObject {
    Q_OBJECT
private slots:
    void remote_cards_show_initials_in_their_colour();
    void card_and_its_button_open_once_each();
    void first_remote_tool_downloads_the_installer();
    void hover_and_press_change_the_look();
    void link_rows_open_the_maker_pages_data();
    void link_rows_open_the_maker_pages();
    void donation_without_link_says_so_on_release();
    void donation_with_link_opens_it();
    void narrow_page_keeps_card_widths();
    void update_button_runs_one_check();
    void footer_and_texts_data();
    void footer_and_texts();
};

void AssistancePageTest::remote_cards_show_initials_in_their_colour() {
    Assistance a;
    // Exactly three cards are expected, one for each of the first three `REMOTE_TOOLS` entries,
    // checked in the same order.
    QCOMPARE(a.page().remote_cards.size(), std::size_t(3));
    for (std::size_t i = 0; i < 3; ++i) {
        const online::RemoteTool& tool = online::REMOTE_TOOLS[i];
        ui::RemoteToolCard* card = a.card(i);
        QVERIFY(card);
        QCOMPARE(card->height(), 72);
        QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
        // No icon file ships for other vendors: the initials in a circle.
        QVERIFY(items_of(card, ui::ItemKind::image).empty());
        const auto circle = card->find_withtag("initials_circle");
        QCOMPARE(circle.size(), std::size_t(1));
        QCOMPARE(card->text_option(circle[0], "fill"), QString(tool.color));
        // The circle spans 34 px, from 17 to 51 and from 19 to 53, so its centre is (34, 36), the
        // same point the initials text is anchored at below.
        QCOMPARE(card->item_coords(circle[0]), (std::vector<double>{17, 19, 51, 53}));
        const auto initials = card->find_withtag("initials");
        QCOMPARE(initials.size(), std::size_t(1));
        QCOMPARE(card->text_option(initials[0], "text"), QString(tool.initials));
        QCOMPARE(card->text_option(initials[0], "fill"), QString("#ffffff"));
        QCOMPARE(card->item_coords(initials[0]), (std::vector<double>{34, 36}));
        QVERIFY(!card->find_text(tool.name).empty());
        QVERIFY(!card->find_text(QString("Télécharger ") + tool.name).empty());
        QVERIFY(!card->find_text("Ouvrir le téléchargement").empty());
        // Cards stack downwards with at least an 8 px gap under each 72 px card.
        if (i > 0) QVERIFY(card->y() >= a.card(i - 1)->y() + 72 + 8);
    }
}

void AssistancePageTest::card_and_its_button_open_once_each() {
    // Each card gets a fresh app so `opened_urls` starts empty and the counts below refer to that
    // card alone.
    for (std::size_t i = 0; i < 3; ++i) {
        Assistance a;
        ui::RemoteToolCard* card = a.card(i);
        const double w = card->drawn_width;
        // The point (30, 36) falls in the initials circle, outside the button, so this checks that
        // a click on the card body opens the address.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(30, 36));
        QCOMPARE(a.fixture.opened_urls, std::vector<std::string>{online::REMOTE_TOOLS[i].address});
        // The button, in the middle of (w - 172, 22)-(w - 16, 50).
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(static_cast<int>(w - 94), 36));
        QCOMPARE(a.fixture.opened_urls.size(), std::size_t(2));
        QCOMPARE(a.fixture.opened_urls[1], std::string(online::REMOTE_TOOLS[i].address));
        // Neither click may raise a dialog; both go straight to the opened address.
        QVERIFY(a.fixture.dialogs.shown.empty());
    }
}

void AssistancePageTest::first_remote_tool_downloads_the_installer() {
    Assistance a;
    // The point (100, 30) is on the card body, left of the button, so one address must be opened.
    QTest::mouseClick(a.card(0), Qt::LeftButton, {}, QPoint(100, 30));
    QCOMPARE(a.fixture.opened_urls.size(), std::size_t(1));
    const QString url = QString::fromStdString(a.fixture.opened_urls[0]);
    QVERIFY2(url.startsWith("https://"), qPrintable(url));
    QVERIFY2(url.endsWith(".exe"), qPrintable(url));
    QVERIFY(online::openable_url(a.fixture.opened_urls[0]));
    // The browser downloads it; the program writes nothing and starts nothing.
    QCOMPARE(a.fixture.launcher.call_count(), std::size_t(0));
}

void AssistancePageTest::hover_and_press_change_the_look() {
    Assistance a;
    ui::RemoteToolCard* card = a.card(1);
    const Colors& colors = a.app->COLORS;
    auto body_fill = [card] { return card->text_option(card->find_withtag("body").at(0), "fill"); };
    QCOMPARE(body_fill(), QString::fromStdString(colors["card_soft"]));
    QVERIFY(card->find_text("Télécharger TeamViewer").size() == 1);
    // The line count is taken before hovering so the hover's one extra line can be checked as a
    // difference.
    const int lines = static_cast<int>(items_of(card, ui::ItemKind::line).size());

    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(card, &enter);
    QVERIFY(card->hover);
    // Hovering lightens the body by mixing 8.5 % white into the card colour; pressing later
    // darkens that hovered colour by 10 % black.
    const QString hovered = QString::fromStdString(_mix_color(colors["card_soft"], "#ffffff", 0.085));
    QCOMPARE(body_fill(), hovered);
    QCOMPARE(card->text_option(card->find_withtag("initials_circle").at(0), "fill"),
             QString::fromStdString(_mix_color("#0ea5e9", "#ffffff", 0.10)));
    QCOMPARE(static_cast<int>(items_of(card, ui::ItemKind::line).size()), lines + 1);  // the bottom line
    const auto sub = card->find_text("Télécharger TeamViewer");
    QCOMPARE(card->text_option(sub.at(0), "fill"), QString("#e5e7eb"));

    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(40, 40));
    QVERIFY(card->pressed);
    QCOMPARE(body_fill(), QString::fromStdString(_mix_color(hovered.toStdString(), "#000000", 0.10)));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(40, 40));
    // `QTRY_VERIFY` polls, since the pressed flag may clear only after the event loop runs, and
    // the body must then return to the hovered fill, not the resting one.
    QTRY_VERIFY(!card->pressed);
    QCOMPARE(body_fill(), hovered);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    QVERIFY(!card->hover);
    QCOMPARE(body_fill(), QString::fromStdString(colors["card_soft"]));
    // Leaving restores the resting fill and removes the hover line, bringing the line count back
    // to its starting value.
    QCOMPARE(static_cast<int>(items_of(card, ui::ItemKind::line).size()), lines);
}

void AssistancePageTest::link_rows_open_the_maker_pages_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("french");
    QTest::newRow("fr") << QString() << true;
    // The "fr" row has an empty config, which the test turns into no config file at all; "en"
    // writes a language setting.
    QTest::newRow("en") << QString(R"({"language":"en"})") << false;
}

void AssistancePageTest::link_rows_open_the_maker_pages() {
    QFETCH(QString, config);
    QFETCH(bool, french);
    const std::string text = config.toStdString();
    // `text` outlives the `Assistance` call, so the `c_str()` pointer stays valid while the config
    // file is written.
    Assistance a(config.isEmpty() ? nullptr : text.c_str());
    QCOMPARE(a.page().link_rows.size(), std::size_t(5));
    for (std::size_t i = 0; i < 5; ++i) {
        const online::MakerProgram& program = online::MAKER_PROGRAMS[i];
        ui::SoftwareLinkRow* row = a.page().link_rows[i];
        QVERIFY(row);
        QCOMPARE(row->height(), 34);
        // The name is anchored at x 14 and the description at x 138 in either language; only the
        // description text changes with the language.
        QCOMPARE(text_x(row, program.name), std::optional<double>(14));
        QCOMPARE(text_x(row, QString::fromUtf8(french ? program.description_fr : program.description_en)),
                 std::optional<double>(138));
        QVERIFY(!row->find_text(QString::fromUtf8("↗")).empty());
        // The y of 17 is half the 34 px row height. Each row's click appends one address, so after
        // row i there are i + 1 entries.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(50, 17));
        QCOMPARE(a.fixture.opened_urls.size(), i + 1);
        QCOMPARE(a.fixture.opened_urls[i], std::string(program.address));
    }
}

void AssistancePageTest::donation_without_link_says_so_on_release() {
    Assistance a;
    ui::DonationCard* card = a.donation();
    QVERIFY(card);
    QCOMPARE(card->height(), 92);
    const Bounds b = card->button;
    // The click point is the centre of the button bounds recorded by the card, so it works
    // whatever width the card was drawn at.
    const QPointF inside((b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2);

    // The press alone does nothing but look pressed.
    QTest::mousePress(card, Qt::LeftButton, {}, inside.toPoint());
    QVERIFY(card->pressed);
    QVERIFY(a.fixture.dialogs.shown.empty());
    QTest::mouseRelease(card, Qt::LeftButton, {}, inside.toPoint());
    QVERIFY(!card->pressed);
    // With no donation address configured, the release shows one info box and opens nothing.
    QCOMPARE(a.fixture.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(a.fixture.dialogs.shown[0].kind, QString("info"));
    QCOMPARE(a.fixture.dialogs.shown[0].title, QString("Lien PayPal à configurer"));
    QCOMPARE(a.fixture.dialogs.shown[0].text,
             QString("Crée ton lien PayPal.Me, puis donne-moi l'adresse pour l'intégrer ici."));
    QVERIFY(a.fixture.opened_urls.empty());

    // A press on the button released elsewhere, and a press elsewhere released on it: nothing.
    press_release(card, inside, QPointF(20, 20));
    // A press and a release at different points count as no click, whichever of the two lands on
    // the button; the dialog count stays at one from the earlier click.
    press_release(card, QPointF(20, 20), inside);
    QVERIFY(!card->pressed);
    QCOMPARE(a.fixture.dialogs.shown.size(), std::size_t(1));
    QVERIFY(a.fixture.opened_urls.empty());
}

void AssistancePageTest::donation_with_link_opens_it() {
    struct Case {
        const char* configured;
        const char* opened;  // null: the missing-link box
    } cases[] = {
        {"  https://www.paypal.me/kestrane  ", "https://www.paypal.me/kestrane"},
        {"http://www.paypal.me/kestrane", nullptr},
        {"file:///etc/passwd", nullptr},
    };
    // Only the https address is opened, with its surrounding spaces trimmed. The plain http
    // address and the file address both fall back to the same info box as a missing link.
    for (const Case& c : cases) {
        Assistance a(nullptr, c.configured);
        ui::DonationCard* card = a.donation();
        // The y of 45 is used directly as a point inside the button's height; only x is taken from
        // the bounds.
        const QPointF inside((card->button.x1 + card->button.x2) / 2, 45);
        press_release(card, inside, inside);
        if (c.opened) {
            QCOMPARE(a.fixture.opened_urls, std::vector<std::string>{c.opened});
            QVERIFY(a.fixture.dialogs.shown.empty());
        } else {
            QVERIFY(a.fixture.opened_urls.empty());
            QCOMPARE(a.fixture.dialogs.shown.size(), std::size_t(1));
        }
    }
}

void AssistancePageTest::narrow_page_keeps_card_widths() {
    Assistance a;
    ui::RemoteToolCard* card = a.card(0);
    ui::SoftwareLinkRow* row = a.page().link_rows.at(0);
    ui::DonationCard* donation = a.donation();
    for (ui::Canvas* c : std::initializer_list<ui::Canvas*>{card, row, donation}) {
        // The minimum width is dropped first, because a fixed width below it could not apply.
        c->setMinimumWidth(0);
        c->setFixedWidth(400);
    }
    QTRY_COMPARE(card->width(), 400);
    // Cards do not draw narrower than 520 px, so a 400 px wide card still draws at 520. The body
    // ends 2 px in, at 518; the button runs from 520 − 172 = 348 to 520 − 16 = 504, and its label
    // is centred at 426.
    QCOMPARE(card->drawn_width, 520.0);
    QCOMPARE(body_right(card), 518.0);
    const auto open = card->find_text("Ouvrir le téléchargement");
    QCOMPARE(open.size(), std::size_t(1));
    QCOMPARE(card->item_coords(open[0]).at(0), (348.0 + 504.0) / 2);
    // Link rows keep a 440 px drawing width: the body ends at 438 and the arrow sits 16 px from
    // the drawn edge, at 424.
    QCOMPARE(row->drawn_width, 440.0);
    QCOMPARE(body_right(row), 438.0);
    QCOMPARE(text_x(row, QString::fromUtf8("↗")), std::optional<double>(424));
    QCOMPARE(donation->drawn_width, 520.0);
    QCOMPARE(donation->button.x1, 348.0);
    QCOMPARE(donation->button.x2, 504.0);
    // The coffee badge: 58 squares of 4 px and the button's cup of 2 px.
    QCOMPARE(donation->find_withtag("badge_cup").size(), std::size_t(58));
    QCOMPARE(donation->find_withtag("button_cup").size(), std::size_t(58));
    const auto first = donation->find_withtag("badge_cup").front();
    // The first badge square is 3 px across in its coordinates, from 33 to 36.
    QCOMPARE(donation->item_coords(first), (std::vector<double>{33, 23, 36, 26}));
    QCOMPARE(donation->text_option(first, "fill"), QString("#fde68a"));

    // Wide again: drawn at the real width.
    card->setFixedWidth(700);
    // Above the 520 px floor the card draws at its real width again, with the body 2 px in from
    // it.
    QTRY_COMPARE(card->drawn_width, 700.0);
    QCOMPARE(body_right(card), 698.0);
}

void AssistancePageTest::update_button_runs_one_check() {
    Assistance a;
    // A test build answers at once and asks nothing of the network.
    a.app->update_check->app_version = "1.11-TEST";
    QPushButton* button = a.page().update_button;
    QVERIFY(button);
    QCOMPARE(button->text(), QString("Vérifier les mises à jour"));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    // The check finishes within the click, so the dialog can be counted straight after it without
    // waiting.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(a.fixture.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(a.fixture.dialogs.shown[0].text,
             QString("Version de test indépendante. La version Microsoft Store reste inchangée."));
    // A test-build answer only informs; no download page is opened.
    QVERIFY(a.fixture.opened_urls.empty());
}

void AssistancePageTest::footer_and_texts_data() {
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    QTest::newRow("fr") << QString() << QString("Soutenir Velmora") << QString("Offrir un café");
    QTest::newRow("en") << QString(R"({"language":"en"})") << QString("Support Velmora") << QString("Buy a coffee");
}

void AssistancePageTest::footer_and_texts() {
    QFETCH(QString, config);
    QFETCH(QString, title);
    QFETCH(QString, button);
    const std::string text = config.toStdString();
    Assistance a(config.isEmpty() ? nullptr : text.c_str());
    QVERIFY(a.page().footer);
    // The footer joins the app version and the credit line, separated by " | ", and is
    // right-aligned.
    QCOMPARE(a.page().footer->text(), QString("Velmora v1.11 | ") + online::CREDIT_LINE);
    QVERIFY(a.page().footer->alignment() & Qt::AlignRight);
    // Both position checks compare the parent containers' y, because the button and the rows sit
    // inside containers and their own y is relative to them.
    QVERIFY(a.page().footer->y() > a.page().update_button->parentWidget()->y());
    QVERIFY(!a.donation()->find_text(title).empty());
    QVERIFY(!a.donation()->find_text(button).empty());
    QVERIFY(a.donation()->y() > a.page().link_rows.back()->parentWidget()->y());
}

int main(int argc, char** argv) {
    // The platform is set to offscreen before the application object exists, so the tests need no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    AssistancePageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_assistance_page.moc"
