#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

namespace velmora::ui {

// Forwards the events of one object to a callable; true from it swallows the
// event. Owned by the watched object, so it goes with it.
class EventHook : public QObject {
public:
    EventHook(QObject* watched, std::function<bool(QEvent*)> handler) : QObject(watched), fn(std::move(handler)) {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override { return fn && fn(event); }

private:
    std::function<bool(QEvent*)> fn;
};

}  // namespace velmora::ui
