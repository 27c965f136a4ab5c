#pragma once

#include <QString>

#include "ui/pages/page.h"

namespace velmora::ui {

// A page that shows only its title, for the pages whose content comes later.
class TitlePage : public Page {
public:
    TitlePage(PageHost& host, const char* title_fr, const char* title_en)
        : host(host), title_fr(title_fr), title_en(title_en) {}
    void build(QFrame* frame) override;

private:
    PageHost& host;
    const char* title_fr;
    const char* title_en;
};

}  // namespace velmora::ui
