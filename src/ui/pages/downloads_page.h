#pragma once

#include <QPointer>

#include <vector>

#include "ui/pages/page.h"

class QLabel;

namespace velmora::ui {

class ToolRow;

// The downloads page (telechargements): the official download pages of common
// programs and drivers and the maker's own programs, two buttons a line. A
// click opens the page in the browser; nothing is downloaded here.
class DownloadsPage : public Page {
public:
    explicit DownloadsPage(PageHost& host) : app(host) {}

    void build(QFrame* page) override;
    void before_rebuild() override;

    // Opens one entry's page; `label` names it.
    void open_url(const std::string& url, const std::string& label);

    QPointer<QLabel> title;
    std::vector<QPointer<ToolRow>> rows;

private:
    PageHost& app;
};

}  // namespace velmora::ui
