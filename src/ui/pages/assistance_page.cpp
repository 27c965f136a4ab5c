/*
 * Builds the assistance page inside a scroll frame, from top to bottom: one card per remote tool,
 * a card listing the maker's programs with one link row each, the donation card, the update row
 * and a footer. Each card and row captures only its address and name and calls open_url, which
 * hands the address to the open_url service. The update button forwards to the updates member,
 * which runs the check. before_rebuild() drops the widget pointers, so each build starts from
 * empty lists.
 */
#include "ui/pages/assistance_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/app/palette.h"
#include "core/app/texts.h"
#include "core/online/links.h"
#include "ui/base/app_services.h"
#include "ui/base/styles.h"
#include "ui/draw/kit.h"
#include "ui/features/update_check.h"
#include "ui/pages/donation_card.h"
#include "ui/pages/remote_tool_card.h"
#include "ui/pages/software_link_row.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/scroll_frame.h"

namespace velmora::ui {

// Only forgets the pointers; the widgets belong to the page frame they were built in.
void AssistancePage::before_rebuild() {
    remote_cards.clear();
    link_rows.clear();
    donation_card = nullptr;
    update_button = nullptr;
    footer = nullptr;
}

void AssistancePage::open_url(const std::string& url, const std::string&) {
    // Without an open_url service the click does nothing.
    if (app.app_services().open_url) app.app_services().open_url(url);
}

void AssistancePage::donate() {
    const Environment* env = app.app_services().environment;
    // The donation link comes from the environment; with no environment or an empty link, a box
    // tells the user the link is missing instead.
    const std::string link = env ? online::paypal_donation_url(*env) : std::string();
    if (!link.empty()) {
        open_url(link, "PayPal");
        return;
    }
    if (Dialogs* dialogs = app.app_services().dialogs)
        dialogs->info(app.dialog_parent(), app.tq("donation_missing_title"), app.tq("donation_missing_text"));
}

void AssistancePage::check_velmora_update() {
    updates.check_velmora_update();
}

void AssistancePage::build(QFrame* page) {
    // Cleared first, so the lists restart empty and the numbered object names count from 0 again.
    before_rebuild();
    const Colors& colors = app.colors();
    const QString card = app.color("card");

    auto* outer = new QVBoxLayout(page);
    // The page's margins move to the outer layout and the page keeps none, so the scroll frame
    // sits inside the same margins.
    outer->setContentsMargins(page->contentsMargins());
    page->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollFrame(page, colors, "Card.TFrame");
    scroll->setObjectName("assistance_scroll");
    outer->addWidget(scroll);

    auto* body = new QFrame(scroll->inner);
    set_style(body, "Card.TFrame");
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(0);

    auto* title = new QLabel(app.tq("remote_title"), body);
    set_style(title, "CardTitle.TLabel");
    title->setStyleSheet(label_style_sheet(card, app.color("text"), 12, true));
    column->addWidget(title);
    column->addSpacing(6);

    for (const online::RemoteTool& tool : online::REMOTE_TOOLS) {
        // The name and the address are copied out of the table, so each card's callback holds its
        // own strings.
        const std::string name = tool.name, address = tool.address;
        // The tool's name is put into the translated download text.
        const QString download = QString::fromStdString(format_text(app.t("download_tool"), {{"name", name}}));
        auto* tool_card =
            new RemoteToolCard(body, app.draw_kit(), colors, name, tool.initials, tool.color, download,
                               app.tq("open_download"), [this, address, name] { open_url(address, name); });
        // Numbered by the list size before this card is added: the first card is remote_card_0,
        // the second remote_card_1.
        tool_card->setObjectName(QString("remote_card_%1").arg(remote_cards.size()));
        tool_card->light_theme = app.theme_name() == "light";
        // Drawn after light_theme is set, so the first drawing already uses the page's theme.
        tool_card->redraw();
        column->addWidget(tool_card);
        column->addSpacing(8);
        remote_cards.emplace_back(tool_card);
    }

    // The free-program card and its link rows.
    auto* free_card = new QFrame(body);
    free_card->setObjectName("free_card");
    set_style(free_card, "Card.TFrame");
    auto* free_column = new QVBoxLayout(free_card);
    free_column->setContentsMargins(12, 10, 12, 10);
    free_column->setSpacing(0);
    auto* free_title = new QLabel(app.tq("free_title"), free_card);
    set_style(free_title, "CardText.TLabel");
    free_title->setStyleSheet(label_style_sheet(card, app.color("subtext"), 9, true));
    free_column->addWidget(free_title);
    free_column->addSpacing(8);
    auto* discover = new QLabel(app.tq("free_discover"), free_card);
    set_style(discover, "CardText.TLabel");
    discover->setStyleSheet(label_style_sheet(card, app.color("subtext"), 8, false));
    free_column->addWidget(discover);
    free_column->addSpacing(2);
    for (const online::MakerProgram& program : online::MAKER_PROGRAMS) {
        const std::string name = program.name, address = program.address;
        free_column->addSpacing(2);
        // The name is shown as it stands, while the description is chosen by language through
        // fr_en.
        auto* row = new SoftwareLinkRow(free_card, colors, QString::fromUtf8(program.name),
                                        QString::fromUtf8(app.fr_en(program.description_fr, program.description_en)),
                                        [this, address, name] { open_url(address, name); });
        // Numbered like the remote cards, from the list size before the row is added.
        row->setObjectName(QString("software_row_%1").arg(link_rows.size()));
        free_column->addWidget(row);
        free_column->addSpacing(3);
        link_rows.emplace_back(row);
    }
    column->addSpacing(2);
    column->addWidget(free_card);
    column->addSpacing(6);

    column->addSpacing(8);
    donation_card = new DonationCard(body, colors, app.tq("donation_title"), app.tq("donation_text"),
                                     app.tq("donation_button"), [this] { donate(); });
    donation_card->setObjectName("donation_card");
    column->addWidget(donation_card);

    // The update row.
    auto* update_row = new QFrame(body);
    update_row->setObjectName("update_row");
    set_style(update_row, "Card.TFrame");
    auto* update_layout = new QHBoxLayout(update_row);
    update_layout->setContentsMargins(12, 8, 12, 8);
    auto* update_label = new QLabel(app.tq("updates_label"), update_row);
    set_style(update_label, "CardText.TLabel");
    update_label->setStyleSheet(label_style_sheet(card, app.color("subtext"), 9, true));
    update_layout->addWidget(update_label);
    update_layout->addStretch(1);
    update_button = new QPushButton(app.tq("check_updates"), update_row);
    update_button->setObjectName("update_button");
    update_button->setCursor(Qt::PointingHandCursor);
    update_button->setFlat(true);
    // The colours come from the palette: accent for the background, accent_hover while pressed,
    // and text for the focus border.
    update_button->setStyleSheet(QString("QPushButton { background-color: %1; color: #ffffff; border: none; "
                                         "padding: 7px 16px; font-family: 'Segoe UI'; font-size: 8pt; "
                                         "font-weight: bold; }"
                                         "QPushButton:pressed { background-color: %2; }"
                                         "QPushButton:focus { outline: none; border: 1px solid %3; }")
                                     .arg(app.color("accent"), app.color("accent_hover"), app.color("text")));
    // The button is the connection's context, so the connection ends when a rebuild destroys the
    // button.
    QObject::connect(update_button, &QPushButton::clicked, update_button, [this] { check_velmora_update(); });
    update_layout->addWidget(update_button);
    column->addSpacing(2);
    column->addWidget(update_row);
    column->addSpacing(5);

    // The stretch pushes the footer to the bottom when the content is shorter than the view.
    column->addStretch(1);
    column->addSpacing(8);
    footer = new QLabel(QString::fromStdString(online::footer_text()), body);
    footer->setObjectName("assistance_footer");
    set_style(footer, "CardText.TLabel");
    footer->setStyleSheet(label_style_sheet(card, app.color("subtext"), 8, true));
    // Right-aligned and vertically centred in its row.
    footer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(footer);

    // The body goes into the scroll frame's inner layout only after all its children are in place.
    scroll->inner_layout()->addWidget(body);
}

}  // namespace velmora::ui
