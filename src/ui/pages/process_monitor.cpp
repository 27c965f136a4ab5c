#include "ui/pages/process_monitor.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/shell/halvex_app.h"
#include "ui/shell/styles.h"

namespace velmora::ui {

ProcessMonitor::ProcessMonitor(HalvexApp& app_in) : app(app_in) {}

ProcessMonitor::~ProcessMonitor() = default;

void ProcessMonitor::build(QFrame* page) {
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(QString::fromUtf8(app.fr_en("Processus en cours", "Running processes")), page);
    set_style(title, "Title.TLabel");
    layout->addWidget(title);
    layout->addStretch(1);
}

}  // namespace velmora::ui
