#pragma once

#include <QPointer>

#include <string>
#include <vector>

#include "ui/pages/page.h"

class QLabel;
class QPushButton;

namespace velmora::ui {

class DonationCard;
class RemoteToolCard;
class SoftwareLinkRow;
class UpdateCheck;

// The assistance page: remote-assistance downloads, the maker's other
// programs, the donation card, the update check and the footer.
class AssistancePage : public Page {
public:
    AssistancePage(PageHost& host, UpdateCheck& updates) : app(host), updates(updates) {}

    void build(QFrame* page) override;
    void before_rebuild() override;

    void open_url(const std::string& url, const std::string& label);
    // Opens the configured donation link, or says that none is configured.
    void donate();
    void check_velmora_update();

    std::vector<QPointer<RemoteToolCard>> remote_cards;
    std::vector<QPointer<SoftwareLinkRow>> link_rows;
    QPointer<DonationCard> donation_card;
    QPointer<QPushButton> update_button;
    QPointer<QLabel> footer;

private:
    PageHost& app;
    UpdateCheck& updates;
};

}  // namespace velmora::ui
