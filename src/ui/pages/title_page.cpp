/*
 * Fills the page frame with a vertical layout that takes over the frame's margins, the title in
 * the host's chosen language on the panel colour, and a stretch that keeps the title at the top.
 */
#include "ui/pages/title_page.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/base/styles.h"

namespace velmora::ui {

void TitlePage::build(QFrame* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QLabel(QString::fromUtf8(host.fr_en(title_fr, title_en)), page);
    set_style(heading, "Title.TLabel");
    heading->setStyleSheet(QString("background-color: %1;").arg(host.color("panel")));
    layout->addWidget(heading);
    layout->addStretch(1);
}

}  // namespace velmora::ui
