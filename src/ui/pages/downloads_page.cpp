/*
 * Builds the downloads page: a scrolling card with a title and a two-column grid of tool rows, one
 * per WEB_TOOLS entry. Each row opens its address through the host's open_url service. The page
 * keeps guarded pointers to the title and the rows, and before_rebuild resets them so each build
 * starts with an empty list.
 */
#include "ui/pages/downloads_page.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/app/palette.h"
#include "core/online/links.h"
#include "ui/base/app_services.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/widgets/scroll_frame.h"

namespace velmora::ui {

namespace {

bool activation_key(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

}  // namespace

// Clearing here keeps rows from listing widgets of an earlier build next to the new ones; build
// calls this itself as well.
void DownloadsPage::before_rebuild() {
    title = nullptr;
    rows.clear();
}

// The label is not used; without an open_url service, a click does nothing.
void DownloadsPage::open_url(const std::string& url, const std::string&) {
    if (app.app_services().open_url) app.app_services().open_url(url);
}

void DownloadsPage::build(QFrame* page) {
    before_rebuild();
    const Colors& colors = app.colors();
    const QString card = app.color("card");

    auto* outer = new QVBoxLayout(page);
    // The page's margins move to the outer layout and the page itself gets none, so the scroll
    // frame fills the area those margins framed.
    outer->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollFrame(page, colors, "Card.TFrame");
    scroll->setObjectName("downloads_scroll");
    outer->addWidget(scroll);

    auto* body = new QFrame(scroll->inner);
    set_style(body, "Card.TFrame");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 10, 0, 10);
    column->setSpacing(0);

    title = new QLabel(QString::fromStdString(online::downloads_title(app.language())), body);
    title->setObjectName("downloads_title");
    set_style(title, "CardTitle.TLabel");
    title->setStyleSheet(label_style_sheet(card, app.color("text"), 12, true));
    column->addWidget(title);
    column->addSpacing(6);

    auto* grid_frame = new QFrame(body);
    set_style(grid_frame, "Card.TFrame");
    auto* grid = new QGridLayout(grid_frame);
    // 5 px either side of the middle, 10 px right of the right column, 3 px above
    // and below each button.
    grid->setContentsMargins(0, 0, 10, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const QString open_text = app.tq("open");
    for (std::size_t i = 0; i < online::WEB_TOOLS.size(); ++i) {
        const online::WebTool& tool = online::WEB_TOOLS[i];
        // Copies of the name and address are captured by value, so each row's callback keeps its
        // own entry's strings.
        const std::string name = tool.name, address = tool.address;
        auto* row = new ToolRow(grid_frame, app.draw_kit(), colors, QString::fromUtf8(tool.name),
                                QString::fromUtf8(tool.category), tool.color, open_text,
                                [this, address, name] { open_url(address, name); });
        row->setObjectName(QString("download_row_%1").arg(i));
        // The light look is fixed when the page is built, from the theme name at that moment.
        row->light_theme = app.theme_name() == "light";
        row->setFocusPolicy(Qt::StrongFocus);
        row->setAccessibleName(QString::fromUtf8(tool.name));
        // Return, Enter or Space act like a press at the origin point; the lambda captures the
        // row, so the key reaches that row's own press handler.
        row->on_key = [row](int key) {
            if (activation_key(key) && row->on_press) row->on_press(QPointF());
        };
        // Entry i goes to grid row i/2 and column i%2: entries 0 and 1 share the first line, and
        // entry 4 starts the third.
        grid->addWidget(row, static_cast<int>(i / 2), static_cast<int>(i % 2));
        rows.emplace_back(row);
    }
    column->addWidget(grid_frame);
    // The stretch takes the spare height below the grid, so the rows stay at the top of the card.
    column->addStretch(1);
    scroll->inner_layout()->addWidget(body);
}

}  // namespace velmora::ui
