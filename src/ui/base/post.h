#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace velmora::ui {

// Runs `callback` on the UI thread `delay` ms from now. Callable from any thread.
// When `guard` is gone by then (or the application is), the call is dropped.
void safe_after(int delay, QObject* guard, std::function<void()> callback);

}  // namespace velmora::ui
