#include "ui/features/promotion.h"

#include "ui/draw/kit.h"
#include "ui/pages/page.h"
#include "ui/widgets/canvas.h"

namespace velmora::ui {

void Promotion::draw_promo_card(Canvas& c) {
    c.delete_items("all");
    _rounded_rect(c, 1, 2, 398, 97, 15, {{"fill", "#030b18"}, {"outline", host.color("accent")}});
    c.create_text(22, 27,
                  {{"text", QString::fromUtf8("À DÉCOUVRIR")},
                   {"anchor", "w"},
                   {"fill", host.color("accent")},
                   {"font", FontDesc{"Segoe UI", 7, "bold"}}});
    c.create_text(
        22, 56,
        {{"text", "Kestrane"}, {"anchor", "w"}, {"fill", "#ffffff"}, {"font", FontDesc{"Segoe UI", 17, "bold"}}});
    c.create_text(22, 81,
                  {{"text", "Les logiciels et services Kestrane"},
                   {"anchor", "w"},
                   {"fill", host.color("subtext")},
                   {"font", FontDesc{"Segoe UI", 8, ""}}});
}

}  // namespace velmora::ui
