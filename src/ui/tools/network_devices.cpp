#include "ui/tools/network_devices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/app/launcher.h"
#include "core/tools/lan_scan.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/tools/tool_kit.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {

constexpr const char* PORT_BOX_TITLE = "Test de ports";

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

NetworkDevices::NetworkDevices(const ToolWindow& frame, NeighbourSource* source_in, PortProbe* probe_in,
                               Dialogs* dialogs_in)
    : QObject(frame.window), window(frame.window), source(source_in), probe(probe_in), dialogs(dialogs_in) {
    setObjectName("network_devices_tool");
    QFrame* content = frame.content;
    QVBoxLayout* layout = frame.layout;
    layout->setSpacing(0);

    tree = _tree(content, {"ip", "mac", "state"},
                 {{"ip", "Adresse IP"}, {"mac", "Adresse MAC"}, {"state", QString::fromUtf8("État")}},
                 {{"ip", 220}, {"mac", 260}, {"state", 240}});
    tree->setObjectName("network_devices_tree");
    // The state column takes what the window leaves, so the table never scrolls sideways.
    tree->set_stretch({"state"}, 120);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(tree, 1);
    layout->addSpacing(S2);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(S1);
    status = new QLabel(QString::fromUtf8("Prêt."), content);
    status->setObjectName("network_devices_status");
    status->setStyleSheet(QString("color: %1; font-size: 8pt; background: transparent;").arg(MUTED));
    footer->addWidget(status, 1);
    ports_entry = _entry(content, nullptr, 16);
    ports_entry->setObjectName("network_devices_ports");
    ports_entry->setText(DEFAULT_PORTS);
    // 8 px of extra inner height.
    ports_entry->setMinimumHeight(ports_entry->sizeHint().height() + 8);
    footer->addWidget(ports_entry);
    test_button = _button(
        content, "Tester les ports", [this] { start_port_test(); }, ORANGE);
    refresh_button = _button(
        content, "Actualiser", [this] { refresh(); }, BLUE);
    footer->addWidget(test_button);
    footer->addWidget(refresh_button);
    layout->addLayout(footer);
    QObject::connect(ports_entry, &QLineEdit::returnPressed, this, [this] { start_port_test(); });
}

NetworkDevices::~NetworkDevices() {
    // A running detection ends its command, a running test stops before its next port.
    cancel.cancel();
    workers.join_all();
}

void NetworkDevices::refresh() {
    if (detecting) return;
    if (!source) {
        status->setText(QString::fromUtf8("Détection impossible : aucune source d’appareils."));
        return;
    }
    detecting = true;
    refresh_button->set_enabled(false);
    status->setText(QString::fromUtf8("Détection en cours…"));
    NeighbourSource* from = source;
    const CancelToken token = cancel;
    const QPointer<QObject> guard(this);
    const bool started = workers.start([this, from, token, guard] {
        std::optional<Result<std::vector<DeviceRow>>> read;
        try {
            read = from->read_neighbours(token);
        } catch (const LaunchCancelled&) {
            return;  // the window is closing
        } catch (const std::exception& e) {
            read = Result<std::vector<DeviceRow>>(Error{ErrorKind::os_error, e.what()});
        }
        safe_after(0, guard, [this, rows = std::move(*read)] {
            detecting = false;
            refresh_button->set_enabled(true);
            if (!rows) {
                // The table keeps what it showed.
                status->setText(q(rows.error().text.empty() ? "Détection impossible." : rows.error().text));
                return;
            }
            tree->clear_rows();
            for (const DeviceRow& row : *rows) tree->insert({q(row.ip), q(row.mac), q(row.state)});
            status->setText(q(detection_status(rows->size())));
        });
    });
    if (!started) {
        detecting = false;
        refresh_button->set_enabled(true);
    }
}

void NetworkDevices::start_port_test() {
    if (testing) return;
    const std::vector<QString> selected = tree->selection();
    if (selected.empty()) {
        if (dialogs)
            dialogs->info(window, PORT_BOX_TITLE, QString::fromUtf8("Sélectionnez d’abord un appareil dans la liste."));
        return;
    }
    const QStringList values = tree->values(selected.front());
    const DeviceRow device{values.value(0).toStdString(), values.value(1).toStdString(), DEVICE_DETECTED};
    const auto ports = parse_port_list(ports_entry->text().toStdString());
    if (!ports) {
        if (dialogs) dialogs->error(window, PORT_BOX_TITLE, "Liste de ports invalide.");
        return;
    }
    if (!probe) {
        status->setText(QString::fromUtf8("Test impossible : aucune connexion sortante possible."));
        return;
    }
    testing = true;
    test_button->set_enabled(false);
    status->setText(QString::fromUtf8("Test des ports en cours…"));
    PortProbe* with = probe;
    const CancelToken token = cancel;
    const QPointer<QObject> guard(this);
    const bool started = workers.start([this, with, token, guard, device, ports = *ports] {
        const std::vector<PortResult> results = test_ports(*with, device, ports, token);
        if (token.cancelled()) return;
        const std::string box = port_report_box(device.ip, results);
        safe_after(0, guard, [this, box, address = device.ip] {
            testing = false;
            test_button->set_enabled(true);
            status->setText(q("Test terminé pour " + address + "."));
            if (dialogs) dialogs->info(window, QString::fromUtf8("Résultat du test de ports"), q(box));
        });
    });
    if (!started) {
        testing = false;
        test_button->set_enabled(true);
    }
}

NetworkDevices* open_network_devices(QWidget* parent, const AppServices& services) {
    const ToolWindow frame = _window(parent, "Appareils du réseau",
                                     QString::fromUtf8("Appareils détectés sur le réseau local et test de ports."));
    auto* tool = new NetworkDevices(frame, services.neighbours, services.port_probe, services.dialogs);
    tool->refresh();
    return tool;
}

}  // namespace velmora::ui
