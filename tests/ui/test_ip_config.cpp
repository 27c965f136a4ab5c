// The IP configuration window over a fake source: the cards and their copy
// buttons, the sheet, the public IP box arriving late, reopening, errors, the
// queued refresh and the export.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "testing/fake_network.h"
#include "ui/draw/kit.h"
#include "ui/features/ip_config_window.h"
#include "ui/features/public_location.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::network::AdapterRecord;
using velmora::testing::AppFixture;
using velmora::testing::FakeIpConfigSource;

namespace {

// A fixed clock makes the sheet's time stamp "04/08/2026 14:05:09" and the export name's
// "20260804_1405" predictable.
const sysinfo::LocalTime FIXED{2026, 8, 4, 14, 5, 9};

// Every adapter gets the same MAC, DHCP on and one gateway. The description, IPv4, IPv6 and DNS
// lists vary.
AdapterRecord adapter(std::string description, std::vector<std::string> ipv4, std::vector<std::string> ipv6,
                      std::vector<std::string> dns) {
    AdapterRecord a;
    a.description = std::move(description);
    a.mac = "00:1B:21:3A:4F:5C";
    a.dhcp = true;
    a.ipv4 = std::move(ipv4);
    a.ipv6 = std::move(ipv6);
    a.gateway = {"192.0.2.1"};
    a.dns = std::move(dns);
    return a;
}

// The first adapter has two IPv4 addresses, one IPv6 address and a DNS server. The second has only
// an IPv4 address, so its empty lists must show as "-".
const std::vector<AdapterRecord> TWO = {
    adapter("Intel(R) Ethernet", {"192.0.2.10", "192.0.2.11"}, {"fe80::1"}, {"192.0.2.53"}),
    adapter("Wi-Fi", {"198.51.100.7"}, {}, {}),
};

struct IpWindow {
    AppFixture fixture;
    FakeIpConfigSource source;
    std::unique_ptr<ui::HalvexApp> app;

    // The language is set before the window is shown, and the clock is replaced right after
    // construction, before any reading can stamp a time.
    explicit IpWindow(const char* lang = "fr") {
        ui::AppServices services = fixture.services();
        services.ip_config_source = &source;
        app = std::make_unique<ui::HalvexApp>(services);
        app->lang = lang;
        app->show();
        window().clock = [] { return FIXED; };
    }
    ui::IpConfigWindow& window() { return *app->ip_config; }
    // The answer is set before opening, because opening starts a reading.
    void open_with(std::vector<AdapterRecord> adapters) {
        source.answer(std::move(adapters));
        app->open_ip_config_window();
    }
    QWidget* top() { return window().ip_config_window; }
    QString status() { return window().ip_config_status; }
    // The value labels of the card `card` (0-based), in field order.
    QStringList values(int card) {
        QStringList out;
        const auto cards = top()->findChildren<QFrame*>("ip_config_card");
        if (card >= cards.size()) return out;
        for (QFrame* field : cards[card]->findChildren<QFrame*>("ip_config_field"))
            out << field->findChild<QLabel*>("ip_config_value")->text();
        return out;
    }
    // Returns 0 while no window exists.
    int cards() { return top() ? int(top()->findChildren<QFrame*>("ip_config_card").size()) : 0; }
};

}  // namespace

class IpConfigTest : public QObject {
    Q_OBJECT
private slots:
    void opening_reads_and_draws_cards();
    void counts_and_languages_data();
    void counts_and_languages();
    void copy_buttons_copy_the_value_shown();
    void sheet_joins_lists_with_commas();
    void late_public_ip_box();
    void reopening_reads_again();
    void error_replaces_the_cards();
    void copy_before_the_first_reading();
    void one_reading_and_one_queued();
    void export_writes_the_sheet();
    void export_failure_is_reported();
    void closing_during_a_reading();
};

void IpConfigTest::opening_reads_and_draws_cards() {
    IpWindow w;
    // Holding the gate keeps the first reading blocked, so the reading message can be checked.
    w.source.gate.hold();
    w.open_with(TWO);
    QVERIFY(w.top());
    QCOMPARE(w.top()->windowTitle(), QString("Velmora - Configuration IP"));
    QCOMPARE(w.top()->size(), QSize(960, 600));
    QCOMPARE(w.top()->minimumSize(), QSize(760, 480));
    QCOMPARE(w.status(), QString("Lecture de la configuration réseau..."));
    QCOMPARE(w.top()->findChild<QLabel*>("ip_config_message")->text(),
             QString("Lecture de la configuration réseau..."));
    w.source.gate.release();
    QTRY_COMPARE(w.status(), QString("2 cartes réseau détectées"));
    QCOMPARE(w.cards(), 2);
    // Several addresses are joined with "  •  " on a card. DHCP on shows as "Activé".
    QCOMPARE(w.values(0), QStringList({"192.0.2.10  •  192.0.2.11", "fe80::1", "192.0.2.1", "192.0.2.53", "Activé",
                                       "00:1B:21:3A:4F:5C"}));
    QCOMPARE(w.values(1), QStringList({"198.51.100.7", "-", "192.0.2.1", "-", "Activé", "00:1B:21:3A:4F:5C"}));
    QCOMPARE(w.window().ip_config_data, TWO);
    // No public IP box appears while the public address is unknown.
    QVERIFY(!w.top()->findChild<QFrame*>("ip_config_public_ip"));
}

void IpConfigTest::counts_and_languages_data() {
    QTest::addColumn<QString>("lang");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    // French uses the plural "cartes" for 0 and the singular for 1; English uses the singular for
    // 1 only.
    QTest::newRow("fr one") << "fr" << 1 << "1 carte réseau détectée"
                            << "Velmora - Configuration IP";
    QTest::newRow("fr none") << "fr" << 0 << "0 cartes réseau détectées"
                             << "Velmora - Configuration IP";
    QTest::newRow("en one") << "en" << 1 << "1 network adapter detected"
                            << "Velmora - IP Configuration";
    QTest::newRow("en two") << "en" << 2 << "2 network adapters detected"
                            << "Velmora - IP Configuration";
}

void IpConfigTest::counts_and_languages() {
    QFETCH(QString, lang);
    QFETCH(int, count);
    QFETCH(QString, status);
    QFETCH(QString, title);
    IpWindow w(lang.toUtf8().constData());
    // Uses the first count adapters of TWO, from none to both.
    w.open_with(std::vector<AdapterRecord>(TWO.begin(), TWO.begin() + count));
    QTRY_COMPARE(w.status(), status);
    QCOMPARE(w.top()->windowTitle(), title);
    QCOMPARE(w.cards(), count);
    // With no adapter, the message label explains that none was found instead of showing cards.
    if (count == 0) {
        QCOMPARE(w.top()->findChild<QLabel*>("ip_config_message")->text(),
                 lang == "fr" ? QString("Aucune carte réseau IP active détectée.")
                              : QString("No active IP network adapter detected."));
    }
}

void IpConfigTest::copy_buttons_copy_the_value_shown() {
    IpWindow w;
    w.open_with(TWO);
    QTRY_COMPARE(w.cards(), 2);
    const auto card = w.top()->findChildren<QFrame*>("ip_config_card").front();
    const auto buttons = card->findChildren<ui::SoftButton*>("ip_config_copy_value");
    // One copy button per field, six in all; button 0 is the IPv4 field and button 5 the MAC.
    QCOMPARE(buttons.size(), qsizetype(6));
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    // The clipboard gets the text exactly as shown, bullet separators included.
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("192.0.2.10  •  192.0.2.11"));
    QCOMPARE(w.status(), QString("Valeur copiée"));
    QTest::mouseClick(buttons[5], Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("00:1B:21:3A:4F:5C"));
}

void IpConfigTest::sheet_joins_lists_with_commas() {
    IpWindow w;
    w.open_with(TWO);
    QTRY_COMPARE(w.cards(), 2);
    // The sheet button copies the whole configuration, built by format_ip_configuration_text with
    // the fixed clock and language.
    QTest::mouseClick(w.top()->findChild<ui::SoftButton*>("ip_config_copy"), Qt::LeftButton);
    const QString sheet = QGuiApplication::clipboard()->text();
    QCOMPARE(sheet, QString::fromStdString(network::format_ip_configuration_text(TWO, FIXED, "fr")));
    QVERIFY(sheet.contains("Adresse IPv4 : 192.0.2.10, 192.0.2.11\n"));
    QVERIFY(sheet.contains("Carte réseau 2 : Wi-Fi\nAdresse IPv4 : 198.51.100.7\nAdresse IPv6 : -\n"));
    QVERIFY(sheet.contains("Serveurs DNS : -\n"));
    // The sheet joins lists with ", " and never uses the card bullet.
    QVERIFY(!sheet.contains("•"));
    QCOMPARE(w.status(), QString("Configuration IP copiée"));
}

void IpConfigTest::late_public_ip_box() {
    IpWindow w;
    w.open_with(TWO);
    QTRY_COMPARE(w.cards(), 2);
    QVERIFY(!w.top()->findChild<QFrame*>("ip_config_public_ip"));
    // Setting the address and emitting location_updated makes the window redraw with the box.
    w.app->public_location->public_ip = "203.0.113.5";
    emit w.app->public_location->location_updated();
    const auto boxes = w.top()->findChildren<QFrame*>("ip_config_public_ip");
    QCOMPARE(boxes.size(), qsizetype(1));
    const auto first = w.top()->findChildren<QFrame*>("ip_config_card").front();
    // The box sits inside the first card.
    QCOMPARE(boxes.front()->parentWidget(), first);
    QCOMPARE(boxes.front()->findChild<QLabel*>("ip_config_public_ip_value")->text(), QString("203.0.113.5"));
    QTest::mouseClick(boxes.front()->findChild<ui::SoftButton*>("ip_config_copy_value"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("203.0.113.5"));
    // The redraw reused the stored adapters: no new reading, and the sheet has no public IP.
    QCOMPARE(w.window().readings_started, 1);
    QVERIFY(!QString::fromStdString(w.window().format_ip_configuration_text()).contains("203.0.113.5"));
}

// Opening again reuses the same window, but starts a new reading.
void IpConfigTest::reopening_reads_again() {
    IpWindow w;
    w.open_with(TWO);
    QTRY_COMPARE(w.cards(), 2);
    QPointer<QWidget> first = w.top();
    w.open_with({TWO[1]});
    QCOMPARE(w.top(), first.data());
    QTRY_COMPARE(w.status(), QString("1 carte réseau détectée"));
    QCOMPARE(w.window().readings_started, 2);
    int windows = 0;
    // Counts top-level widgets by object name to prove that no second window was created.
    for (QWidget* top : QApplication::topLevelWidgets()) windows += top->objectName() == "ip_config_window";
    QCOMPARE(windows, 1);
    // The refresh button reads once more.
    w.source.answer(TWO);
    QTest::mouseClick(w.top()->findChild<ui::SoftButton*>("ip_config_refresh"), Qt::LeftButton);
    QTRY_COMPARE(w.cards(), 2);
    QCOMPARE(w.window().readings_started, 3);
}

void IpConfigTest::error_replaces_the_cards() {
    IpWindow w;
    w.open_with(TWO);
    QTRY_COMPARE(w.cards(), 2);
    // A failed reading replaces the cards with the error text and clears the stored adapters.
    w.source.answer(Error{ErrorKind::os_error, "PowerShell n’a pas répondu en 12 s."});
    w.window().refresh_ip_configuration();
    QTRY_COMPARE(w.status(), QString("Erreur"));
    QCOMPARE(w.cards(), 0);
    QCOMPARE(w.top()->findChild<QLabel*>("ip_config_error")->text(), QString("PowerShell n’a pas répondu en 12 s."));
    QVERIFY(w.window().ip_config_data.empty());
    w.window().copy_ip_configuration();
    // With no adapters, the copied sheet has only its three heading lines.
    QCOMPARE(QGuiApplication::clipboard()->text().split('\n').size(), qsizetype(3));
}

void IpConfigTest::copy_before_the_first_reading() {
    IpWindow w;
    w.source.gate.hold();
    w.open_with(TWO);
    w.window().copy_ip_configuration();
    // Before any result, the sheet is the title, the time stamp and a rule of 68 "=", with no
    // trailing newline.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QString("Velmora - Configuration IP\n04/08/2026 14:05:09\n") + QString(68, '='));
    w.source.gate.release();
    QTRY_COMPARE(w.cards(), 2);
}

void IpConfigTest::one_reading_and_one_queued() {
    IpWindow w;
    w.source.gate.hold();
    // The first reading is blocked at the gate; any refresh during it must wait.
    w.source.answer(std::vector<AdapterRecord>{adapter("stale", {"192.0.2.99"}, {}, {})});
    w.app->open_ip_config_window();
    QTRY_COMPARE(w.source.reads(), 1);
    // The three refreshes collapse into one queued reading; none starts while the first is
    // blocked.
    for (int click = 0; click < 3; ++click) w.window().refresh_ip_configuration();
    QTest::qWait(50);
    QCOMPARE(w.source.reads(), 1);
    QVERIFY(w.window().refresh_queued);
    // The answer is changed before release, so the queued second reading returns "latest", which
    // must be what the window ends up showing.
    w.source.answer(std::vector<AdapterRecord>{adapter("latest", {"192.0.2.10"}, {}, {})});
    w.source.gate.release();
    QTRY_COMPARE(w.status(), QString("1 carte réseau détectée"));
    QCOMPARE(w.source.reads(), 2);
    QCOMPARE(w.window().ip_config_data.front().description, std::string("latest"));
    QCOMPARE(w.top()->findChild<QLabel*>("ip_config_description")->text(), QString("latest"));
}

void IpConfigTest::export_writes_the_sheet() {
    IpWindow w;
    w.open_with(TWO);
    QTRY_COMPARE(w.cards(), 2);
    // Cancelled: nothing written, nothing said.
    w.fixture.dialogs.file_answers.push_back(QString());
    w.window().export_ip_configuration();
    // The suggested name is built from the fixed clock's date and time to the minute.
    QCOMPARE(w.fixture.dialogs.last_suggested, QString("Velmora_Configuration_IP_20260804_1405.txt"));
    QCOMPARE(w.fixture.dialogs.last_suffix, QString(".txt"));
    QCOMPARE(w.status(), QString("2 cartes réseau détectées"));

    const auto file = w.fixture.data.path() / "sheet.txt";
    // A longer old content checks that the export replaces the file entirely, with no old tail
    // left.
    std::ofstream(file) << "older and longer content that must not survive";
    w.fixture.dialogs.file_answers.push_back(QString::fromStdString(file.string()));
    w.window().export_ip_configuration();
    QCOMPARE(w.status(), QString("Configuration IP exportée"));
    // Read in binary so the bytes compare exactly with the generated sheet.
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    QCOMPARE(QString::fromStdString(bytes.str()),
             QString::fromStdString(network::format_ip_configuration_text(TWO, FIXED, "fr")));
}

void IpConfigTest::export_failure_is_reported() {
    IpWindow w;
    w.open_with(TWO);
    QTRY_COMPARE(w.cards(), 2);
    // A folder stands where the file would go: the rename over it fails.
    const auto file = w.fixture.data.path() / "sheet.txt";
    // A non-empty folder at the target path makes the write fail.
    std::filesystem::create_directories(file / "inside");
    w.fixture.dialogs.file_answers.push_back(QString::fromStdString(file.string()));
    w.window().export_ip_configuration();
    QVERIFY(!w.fixture.dialogs.shown.empty());
    const auto& box = w.fixture.dialogs.shown.back();
    QCOMPARE(box.kind, QString("error"));
    QCOMPARE(box.title, QString("Exporter la configuration IP"));
    // The text must carry more than the prefix, so the reason follows it.
    QVERIFY2(box.text.startsWith("Impossible d’écrire le fichier :\n") && box.text.size() > 36, qPrintable(box.text));
    QVERIFY(w.status() != QString("Configuration IP exportée"));
    // The failed export must leave the folder and its content in place.
    QVERIFY(std::filesystem::is_directory(file / "inside"));
}

void IpConfigTest::closing_during_a_reading() {
    IpWindow w;
    w.source.gate.hold();
    w.open_with(TWO);
    QTRY_COMPARE(w.source.reads(), 1);
    QPointer<QWidget> top = w.top();
    // Closing destroys the window while its reading is still blocked.
    top->close();
    QTRY_VERIFY(!top);
    // The reading ends after the window is gone; it must neither recreate the window nor keep its
    // result.
    w.source.gate.release();
    QTRY_VERIFY(!w.window().reading);
    QVERIFY(!w.window().ip_config_window);
    QVERIFY(w.window().ip_config_data.empty());
}

int main(int argc, char** argv) {
    // Must be set before the application is built, so the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    IpConfigTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_ip_config.moc"
