#include "ui/features/public_location.h"

#include "ui/pages/page.h"

namespace velmora::ui {

PublicLocation::PublicLocation(PageHost& host_in) : host(host_in) {
    public_location_cache = config_object(host.settings().snapshot(), "public_location_cache");
    show_waiting();
}

void PublicLocation::show_waiting() {
    geo_text = host.tq("public_ip_wait");
}

}  // namespace velmora::ui
