#include "core/app/cancel.h"

#include <atomic>
#include <map>
#include <mutex>

namespace velmora {

struct CancelToken::Subscription::State {
    std::atomic<bool> flag{false};
    std::mutex lock;
    std::map<int, std::function<void()>> wakes;  // guarded by lock
    int next_id = 1;                             // guarded by lock
};

CancelToken CancelToken::make() {
    CancelToken token;
    token.state = std::make_shared<Subscription::State>();
    return token;
}

void CancelToken::cancel() const {
    if (!state) return;
    // Once only: the wake-ups run for the first cancel.
    if (state->flag.exchange(true)) return;
    // The wake-ups run under the lock, so that a subscription ending on another
    // thread waits for a wake-up that is running.
    std::lock_guard<std::mutex> guard(state->lock);
    for (auto& [id, wake] : state->wakes) wake();
}

bool CancelToken::cancelled() const {
    return state && state->flag;
}

CancelToken::Subscription CancelToken::on_cancel(std::function<void()> wake) const {
    if (!state) return {};
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->flag) {
        wake();
        return {};
    }
    const int id = state->next_id++;
    state->wakes.emplace(id, std::move(wake));
    return Subscription(state, id);
}

CancelToken::Subscription::Subscription(Subscription&& other) noexcept : state(std::move(other.state)), id(other.id) {}

CancelToken::Subscription& CancelToken::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        state = std::move(other.state);
        id = other.id;
    }
    return *this;
}

CancelToken::Subscription::~Subscription() {
    reset();
}

void CancelToken::Subscription::reset() {
    if (!state) return;
    // The local copy keeps the mutex alive until the guard has let it go.
    const std::shared_ptr<State> held = std::move(state);
    std::lock_guard<std::mutex> guard(held->lock);
    held->wakes.erase(id);
}

}  // namespace velmora
