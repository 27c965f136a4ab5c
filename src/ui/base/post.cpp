#include "ui/base/post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace velmora::ui {

void safe_after(int delay, QObject* guard_object, std::function<void()> callback) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !callback) return;
    // The QPointer is made here but only read on the UI thread, where the guarded
    // object lives and dies.
    QPointer<QObject> guard(guard_object);
    auto run = [guard, callback = std::move(callback), has_guard = guard_object != nullptr] {
        if (has_guard && !guard) return;
        callback();
    };
    QMetaObject::invokeMethod(
        app,
        [delay, guard, run = std::move(run), has_guard = guard_object != nullptr]() mutable {
            if (delay <= 0) {
                run();
                return;
            }
            QObject* context = has_guard ? static_cast<QObject*>(guard) : QCoreApplication::instance();
            if (!context) return;
            QTimer::singleShot(delay, context, std::move(run));
        },
        Qt::QueuedConnection);
}

}  // namespace velmora::ui
