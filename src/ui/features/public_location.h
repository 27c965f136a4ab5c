#pragma once

#include <QString>

#include <string>

#include "core/app/config.h"

namespace velmora::ui {

class PageHost;

// The public address and its location line, shown by the home page's quick
// information card; kept across rebuilds.
class PublicLocation {
public:
    explicit PublicLocation(PageHost& host);

    // Back to the waiting line in the current language (start, language switch).
    void show_waiting();
    // Fetches the address and the location again; nothing is wired yet.
    void refresh_public_location_async() {}

    QString geo_text;
    std::string public_ip;
    Json public_location_cache = Json::object();

private:
    PageHost& host;
};

}  // namespace velmora::ui
