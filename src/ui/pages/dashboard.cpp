#include "ui/pages/dashboard.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/shell/halvex_app.h"
#include "ui/shell/styles.h"

namespace velmora::ui {

Dashboard::Dashboard(HalvexApp& app_in) : app(app_in) {}

Dashboard::~Dashboard() = default;

void Dashboard::build(QFrame* page) {
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(QString::fromUtf8(app.fr_en("Tableau de bord", "Dashboard")), page);
    set_style(title, "Title.TLabel");
    layout->addWidget(title);
    layout->addStretch(1);
}

}  // namespace velmora::ui
