/*
 * Implements the PageHost conveniences. Text lookup and the French-or-English choice both go
 * through language(), and colour lookup reads the live palette, so each result follows the current
 * language and theme.
 */
#include "ui/pages/page.h"

#include "core/app/palette.h"
#include "core/app/texts.h"

namespace velmora::ui {

std::string PageHost::t(const std::string& key) const {
    return velmora::t(language(), key);
}

QString PageHost::tq(const std::string& key) const {
    return QString::fromStdString(t(key));
}

const char* PageHost::fr_en(const char* fr, const char* en) const {
    return velmora::fr_en(language(), fr, en);
}

QString PageHost::color(const char* key) const {
    return QString::fromStdString(colors()[key]);
}

}  // namespace velmora::ui
