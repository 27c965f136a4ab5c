#include "ui/shell/application.h"

#include <exception>
#include <string>
#include <typeinfo>

namespace velmora::ui {

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        std::string text = std::string(typeid(e).name()) + ": " + e.what();
        if (collect_errors)
            errors.push_back(text);
        else
            qWarning("Unhandled failure in a UI callback: %s", text.c_str());
    } catch (...) {
        if (collect_errors)
            errors.push_back("unknown failure");
        else
            qWarning("Unhandled failure in a UI callback");
    }
    return false;
}

}  // namespace velmora::ui
