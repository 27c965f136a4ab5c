/*
 * Sets the text, emitting changed only when it differs.
 */
#include "ui/widgets/text_variable.h"

namespace velmora::ui {

void TextVariable::set(const QString& text) {
    if (text == value) return;
    value = text;
    emit changed(value);
}

}  // namespace velmora::ui
