/*
 * Queues a callback onto the application's event loop so it runs on the UI thread, either at once
 * or through a single-shot timer. Both overloads share one helper and differ only in whether a
 * guard object must still exist when the callback finally runs.
 */
#include "ui/base/post.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace velmora::ui {

namespace {
void post(int delay, QPointer<QObject> guard, bool has_guard, std::function<void()> callback) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !callback) return;
    // Only the UI thread reads the guard.
    auto run = [guard, has_guard, callback = std::move(callback)] {
        if (has_guard && !guard) return;
        callback();
    };
    QMetaObject::invokeMethod(
        app,
        [delay, guard, has_guard, run = std::move(run)]() mutable {
            if (delay <= 0) {
                run();
                return;
            }
            // The timer's context is the guard itself, so destroying the guard cancels a pending
            // timer. Without a guard, the application serves as the context.
            QObject* context = has_guard ? static_cast<QObject*>(guard) : QCoreApplication::instance();
            if (!context) return;
            QTimer::singleShot(delay, context, std::move(run));
        },
        Qt::QueuedConnection);
}
}  // namespace

void safe_after(int delay, const QPointer<QObject>& guard, std::function<void()> callback) {
    post(delay, guard, true, std::move(callback));
}

void safe_after(int delay, std::nullptr_t, std::function<void()> callback) {
    post(delay, nullptr, false, std::move(callback));
}

}  // namespace velmora::ui
