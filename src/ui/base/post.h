#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace velmora::ui {

// Runs `callback` on the UI thread `delay` ms from now. Callable from any thread.
// When `guard` is gone by then (or the application is), the call is dropped.
//
// The guard is a QPointer made on the UI thread, where its object lives and dies
// (typically when the job that will post is started) and copied into the worker:
// a QPointer made from a raw pointer on a worker races with the object's end.
void safe_after(int delay, const QPointer<QObject>& guard, std::function<void()> callback);
// Without a guard: dropped only when the application is gone.
void safe_after(int delay, std::nullptr_t, std::function<void()> callback);
// A raw pointer would be turned into a QPointer on the calling thread: refused.
void safe_after(int delay, QObject* guard, std::function<void()> callback) = delete;

}  // namespace velmora::ui
