/*
 * Keeps a throwing UI callback from ending the program. VelmoraApplication::notify wraps Qt's
 * event dispatch in a try block and turns whatever escapes into a CaughtFailure: a readable type
 * name, the message, and a description of the event and its receiver. The failure is stored in
 * errors or printed with qWarning, as collect_errors decides. readable_type_name demangles through
 * the C++ ABI only where that header exists.
 */
#include "ui/shell/application.h"

#include <QEvent>
#include <QMetaEnum>

#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define VELMORA_HAS_CXXABI 1
#endif

namespace velmora::ui {

namespace {
// "Timer event to QTimer \"tick\"": the event's kind and its receiver.
std::string caught_where(QObject* receiver, QEvent* event) {
    std::string where;
    if (event) {
        // valueToKey returns null for a type with no enum key, such as a custom event number, so
        // the bare number is printed instead.
        const char* kind = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        where = kind ? std::string(kind) : "event " + std::to_string(static_cast<int>(event->type()));
        where += " event";
    } else {
        where = "event";
    }
    if (receiver) {
        where += std::string(" to ") + receiver->metaObject()->className();
        const QString name = receiver->objectName();
        if (!name.isEmpty()) where += " \"" + name.toStdString() + "\"";
    }
    return where;
}
}  // namespace

std::string readable_type_name(const char* name) {
    if (!name) return "unknown";
#ifdef VELMORA_HAS_CXXABI
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter; a non-zero status
    // means the name could not be demangled and is returned as given.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    if (status == 0 && readable) return readable.get();
#endif
    return name;
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        CaughtFailure failure{readable_type_name(typeid(e).name()), e.what(), caught_where(receiver, event)};
        if (collect_errors)
            errors.push_back(std::move(failure));
        else
            qWarning("Unhandled failure in a UI callback: %s: %s (%s)", failure.type.c_str(), failure.message.c_str(),
                     failure.where.c_str());
    } catch (...) {
        CaughtFailure failure{"unknown", "a value that is not an exception", caught_where(receiver, event)};
        if (collect_errors)
            errors.push_back(std::move(failure));
        else
            qWarning("Unhandled failure in a UI callback (%s)", failure.where.c_str());
    }
    // Only a caught failure reaches this line, and it reports the event as not handled.
    return false;
}

}  // namespace velmora::ui
