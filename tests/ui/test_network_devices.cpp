// The network devices window over fake sources: the detection at opening, the
// table kept on error, one detection and one test at a time, the port field's
// checks, the result box, and closing during a test.
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "app_fixture.h"
#include "core/tools/tool_kit.h"
#include "testing/fake_network.h"
#include "ui/pages/advanced_tools.h"
#include "ui/shell/application.h"
#include "ui/tools/network_devices.h"
#include "ui/tools/tool_button.h"
#include "ui/tools/tool_tree.h"

using namespace velmora;
using namespace velmora::tools;
using velmora::testing::AppFixture;
using velmora::testing::FakeNeighbourSource;
using velmora::testing::FakePortProbe;

namespace {

// Default answer of the neighbour source: two detected devices, listed in the order the table is
// expected to show them.
const std::vector<DeviceRow> TWO = {{"192.0.2.1", "aa-bb-cc-dd-ee-01", DEVICE_DETECTED},
                                    {"192.0.2.7", "aa-bb-cc-dd-ee-07", DEVICE_DETECTED}};

// Members are destroyed in reverse order, so the app and the tool go before the neighbour source,
// the port probe and the fixture they were handed.
struct Devices {
    AppFixture fixture;
    FakeNeighbourSource neighbours;
    FakePortProbe probe;
    std::unique_ptr<ui::HalvexApp> app;
    // QPointer turns null once the tool is deleted, which the closing test relies on.
    QPointer<ui::NetworkDevices> tool;

    // The answer is set before the app opens the tool, so the detection started at opening reads
    // it; with hold_first the gate is held first, so that detection blocks until gate.release().
    explicit Devices(std::vector<DeviceRow> first = TWO, bool hold_first = false) {
        neighbours.answer(std::move(first));
        if (hold_first) neighbours.gate.hold();
        ui::AppServices services = fixture.services();
        services.neighbours = &neighbours;
        services.port_probe = &probe;
        app = std::make_unique<ui::HalvexApp>(services);
        app->show();
        tool = ui::open_network_devices(app.get(), app->app_services());
    }
    QString status() const { return tool->status->text(); }
    QStringList ips() const {
        QStringList out;
        // value(0) is the first column, the IP address, and gives an empty string for a row
        // without values.
        for (const QString& id : tool->tree->get_children()) out << tool->tree->values(id).value(0);
        return out;
    }
    // Clearing first leaves exactly one selected row; the comparison also checks that topLevelItem
    // order matches get_children order.
    void select(int row) {
        const auto ids = tool->tree->get_children();
        tool->tree->clearSelection();
        tool->tree->topLevelItem(row)->setSelected(true);
        QCOMPARE(tool->tree->selection().front(), ids[row]);
    }
    // Most recent box shown through the scripted dialogs, or nullptr when none has been shown yet.
    const velmora::testing::ScriptedDialogs::Shown* last_box() const {
        return fixture.dialogs.shown.empty() ? nullptr : &fixture.dialogs.shown.back();
    }
};

}  // namespace

class NetworkDevicesTest : public QObject {
    Q_OBJECT
private slots:
    void opening_detects_at_once();
    void table_is_kept_on_error();
    void one_detection_at_a_time();
    void port_field_checks_data();
    void port_field_checks();
    void port_test_reports_each_port();
    void one_test_at_a_time();
    void closing_mid_test_stops_before_the_next_port();
    void advanced_tools_card_opens_it();
};

void NetworkDevicesTest::opening_detects_at_once() {
    Devices d;
    QCOMPARE(d.tool->window->windowTitle(), QString("Velmora — Appareils du réseau"));
    QCOMPARE(d.tool->tree->headerItem()->text(0), QString("Adresse IP"));
    QCOMPARE(d.tool->tree->headerItem()->text(1), QString("Adresse MAC"));
    QCOMPARE(d.tool->tree->headerItem()->text(2), QString("État"));
    QCOMPARE(d.tool->tree->columnWidth(0), 220);
    // The columns fit the window: the last one takes what is left, nothing scrolls sideways.
    d.tool->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.tool->window));
    QTRY_VERIFY(d.tool->tree->header()->length() <= d.tool->tree->viewport()->width());
    QVERIFY(!d.tool->tree->horizontalScrollBar()->isVisible());
    QCOMPARE(d.tool->ports_entry->text(), QString("80,443"));
    QCOMPARE(d.tool->test_button->text, QString("Tester les ports"));
    QCOMPARE(d.tool->test_button->color, std::string(ORANGE));
    QCOMPARE(d.tool->refresh_button->text, QString("Actualiser"));
    // Read straight after opening, before the detection's result has come back; the next line
    // waits for it.
    QCOMPARE(d.status(), QString("Détection en cours…"));
    QTRY_COMPARE(d.status(), QString("2 appareil(s) détecté(s)."));
    QCOMPARE(d.ips(), QStringList({"192.0.2.1", "192.0.2.7"}));
    QCOMPARE(d.tool->tree->values(d.tool->tree->get_children()[1]),
             QStringList({"192.0.2.7", "aa-bb-cc-dd-ee-07", "Détecté"}));
    QVERIFY(d.probe.calls().empty());  // detecting sends nothing
}

void NetworkDevicesTest::table_is_kept_on_error() {
    Devices d;
    QTRY_COMPARE(d.status(), QString("2 appareil(s) détecté(s)."));
    // Only the next read fails; the rows from the first detection must stay in the table.
    d.neighbours.answer(Error{ErrorKind::os_error, "La commande arp n’a pas répondu en 12 s."});
    d.tool->refresh_button->click();
    QTRY_COMPARE(d.status(), QString("La commande arp n’a pas répondu en 12 s."));
    QCOMPARE(d.ips(), QStringList({"192.0.2.1", "192.0.2.7"}));
    QVERIFY(d.tool->refresh_button->enabled);
    // The next success replaces every row.
    d.neighbours.answer(std::vector<DeviceRow>{{"198.51.100.9", "aa-bb-cc-dd-ee-09", DEVICE_DETECTED}});
    d.tool->refresh_button->click();
    QTRY_COMPARE(d.status(), QString("1 appareil(s) détecté(s)."));
    QCOMPARE(d.ips(), QStringList({"198.51.100.9"}));
}

void NetworkDevicesTest::one_detection_at_a_time() {
    Devices d(TWO, true);
    // One read means the opening detection has started and is blocked on the held gate.
    QTRY_COMPARE(d.neighbours.reads(), 1);
    QVERIFY(!d.tool->refresh_button->enabled);
    // Both the direct call and the click are tried while a detection runs; after 50 ms the read
    // count must still be 1.
    d.tool->refresh();
    d.tool->refresh_button->click();
    QTest::qWait(50);
    QCOMPARE(d.neighbours.reads(), 1);
    d.neighbours.gate.release();
    QTRY_COMPARE(d.status(), QString("2 appareil(s) détecté(s)."));
    QVERIFY(d.tool->refresh_button->enabled);
    // Still 1 after the release: neither attempt was queued to run once the first detection ended.
    QCOMPARE(d.neighbours.reads(), 1);
}

void NetworkDevicesTest::port_field_checks_data() {
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("ports");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Without a selection the box is an info box; a letter or a space inside a number gives an
    // error box.
    QTest::newRow("no device") << false << "80,443"
                               << "info"
                               << "Test de ports"
                               << "Sélectionnez d’abord un appareil dans la liste.";
    QTest::newRow("not a number") << true << "80,web"
                                  << "error"
                                  << "Test de ports"
                                  << "Liste de ports invalide.";
    QTest::newRow("half a number") << true << "80,4 43"
                                   << "error"
                                   << "Test de ports"
                                   << "Liste de ports invalide.";
}

void NetworkDevicesTest::port_field_checks() {
    QFETCH(bool, select);
    QFETCH(QString, ports);
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, text);
    Devices d;
    QTRY_COMPARE(d.status(), QString("2 appareil(s) détecté(s)."));
    if (select) d.select(0);
    d.tool->ports_entry->setText(ports);
    d.tool->test_button->click();
    QVERIFY(d.last_box());
    QCOMPARE(d.last_box()->kind, kind);
    QCOMPARE(d.last_box()->title, title);
    QCOMPARE(d.last_box()->text, text);
    // Leaves time for any test that had wrongly started to reach the probe before checking that it
    // was never called.
    QTest::qWait(50);
    QVERIFY(d.probe.calls().empty());
    QVERIFY(!d.tool->testing);
}

void NetworkDevicesTest::port_test_reports_each_port() {
    Devices d;
    QTRY_COMPARE(d.status(), QString("2 appareil(s) détecté(s)."));
    d.probe.open_ports = {443};
    d.select(1);
    // Spaces around entries are trimmed and the empty entry skipped; 70000 does not fit a uint16_t
    // port, so only 80, 443 and 22 are probed, yet the report still lists 70000 as closed or
    // filtered.
    d.tool->ports_entry->setText("80, 443 ,,22,70000");
    d.tool->test_button->click();
    // The in-progress status is already set when click() returns, before any probe result.
    QCOMPARE(d.status(), QString("Test des ports en cours…"));
    QTRY_COMPARE(d.status(), QString("Test terminé pour 192.0.2.7."));
    const auto calls = d.probe.calls();
    QCOMPARE(calls.size(), std::size_t(3));
    QCOMPARE(calls[0], std::make_pair(std::string("192.0.2.7"), std::uint16_t(80)));
    QCOMPARE(calls[1].second, std::uint16_t(443));
    QCOMPARE(calls[2].second, std::uint16_t(22));
    QVERIFY(d.last_box());
    QCOMPARE(d.last_box()->kind, QString("info"));
    QCOMPARE(d.last_box()->title, QString("Résultat du test de ports"));
    QCOMPARE(d.last_box()->text, QString("Appareil : 192.0.2.7\n\nPort 80 : fermé ou filtré\nPort 443 : ouvert\n"
                                         "Port 22 : fermé ou filtré\nPort 70000 : fermé ou filtré"));
    QVERIFY(d.tool->test_button->enabled);
}

void NetworkDevicesTest::one_test_at_a_time() {
    Devices d;
    QTRY_COMPARE(d.status(), QString("2 appareil(s) détecté(s)."));
    d.select(0);
    d.tool->ports_entry->setText("80");
    // Held before the click, so the first probe blocks and the test stays running.
    d.probe.gate.hold();
    d.tool->test_button->click();
    QTRY_COMPARE(d.probe.calls().size(), std::size_t(1));
    QVERIFY(!d.tool->test_button->enabled);
    // Called directly while a test runs; the probe count stays 1 and only one result box is ever
    // shown.
    d.tool->start_port_test();
    QTest::qWait(50);
    QCOMPARE(d.probe.calls().size(), std::size_t(1));
    d.probe.gate.release();
    QTRY_COMPARE(d.status(), QString("Test terminé pour 192.0.2.1."));
    QCOMPARE(d.probe.calls().size(), std::size_t(1));
    QCOMPARE(d.fixture.dialogs.shown.size(), std::size_t(1));
}

void NetworkDevicesTest::closing_mid_test_stops_before_the_next_port() {
    Devices d;
    QTRY_COMPARE(d.status(), QString("2 appareil(s) détecté(s)."));
    d.select(0);
    // Five ports with the first probe held: closing must stop the four remaining ones.
    d.tool->ports_entry->setText("21,22,23,24,25");
    d.probe.gate.hold();
    d.tool->test_button->click();
    QTRY_COMPARE(d.probe.calls().size(), std::size_t(1));
    QPointer<QWidget> window = d.tool->window;
    QElapsedTimer closing;
    closing.start();
    window->close();
    // The window is deleted on close, and the tool object with it, as the next line checks.
    QTRY_VERIFY(!window);
    QVERIFY(!d.tool);
    QVERIFY2(closing.elapsed() < 5000, "the held probe was woken by the cancel");
    QTest::qWait(100);
    // After 100 ms there is still one probe call and no result box, so ports 22 to 25 were never
    // probed.
    QCOMPARE(d.probe.calls().size(), std::size_t(1));
    QVERIFY(d.fixture.dialogs.shown.empty());
}

void NetworkDevicesTest::advanced_tools_card_opens_it() {
    Devices d;
    const auto openers = ui::tool_openers();
    QVERIFY(openers.count("__network_devices__"));
    QVERIFY(openers.count("__ip_config__"));
    // The fixture's own window reads once on its worker first; count from there.
    QTRY_COMPARE(d.neighbours.reads(), 1);
    const int reads = d.neighbours.reads();
    openers.at("__network_devices__")(*d.app);
    QTRY_COMPARE(d.neighbours.reads(), reads + 1);
    int windows = 0;
    // Counts direct children of the app named "tool_window" with this title: the one Devices
    // opened plus the one opened through the card.
    for (QWidget* w : d.app->findChildren<QWidget*>("tool_window", Qt::FindDirectChildrenOnly))
        windows += w->windowTitle() == QString("Velmora — Appareils du réseau");
    QCOMPARE(windows, 2);
}

int main(int argc, char** argv) {
    // Set before the application object is built, because the platform plugin is picked when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    NetworkDevicesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_network_devices.moc"
