#pragma once

#include <QObject>
#include <QPointer>

#include "core/app/cancel.h"
#include "ui/base/worker_threads.h"

class QLabel;
class QLineEdit;
class QWidget;

namespace velmora::tools {
class NeighbourSource;
class PortProbe;
}  // namespace velmora::tools

namespace velmora::ui {

struct AppServices;
class Dialogs;
class ToolButton;
class ToolTree;
struct ToolWindow;

// The network devices window's content and behaviour: the neighbours the system
// already knows (nothing is sent to find them) and a test of chosen TCP ports of
// the selected one. One detection and one test run at a time, each on a worker;
// closing the window cancels them (a test stops before its next port) and drops
// their results.
class NetworkDevices : public QObject {
    Q_OBJECT
public:
    // `source`, `probe` and `dialogs` may be null: the actions then say so.
    NetworkDevices(const ToolWindow& frame, tools::NeighbourSource* source, tools::PortProbe* probe, Dialogs* dialogs);
    ~NetworkDevices() override;

    // "Actualiser" (and once at opening); ignored while a detection runs.
    void refresh();
    // "Tester les ports"; ignored while a test runs.
    void start_port_test();

    QPointer<QWidget> window;
    ToolTree* tree = nullptr;
    QLabel* status = nullptr;
    QLineEdit* ports_entry = nullptr;
    ToolButton* test_button = nullptr;
    ToolButton* refresh_button = nullptr;
    bool detecting = false;
    bool testing = false;

private:
    tools::NeighbourSource* source;
    tools::PortProbe* probe;
    Dialogs* dialogs;
    CancelToken cancel = CancelToken::make();
    // Last: joined before the rest goes.
    WorkerThreads workers;
};

// Opens the window over `parent` and starts a first detection.
NetworkDevices* open_network_devices(QWidget* parent, const AppServices& services);

}  // namespace velmora::ui
