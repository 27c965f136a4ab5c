#pragma once

#include <functional>
#include <memory>

namespace velmora {

// A request to stop, shared between whoever may ask and the work that listens.
// Copies share one flag. A default-made token can never be cancelled, so work
// given none runs as before; make() gives one that cancel() can set.
//
// Work that blocks (a poll, a wait on a child) can subscribe a wake-up that
// cancel() runs from the cancelling thread.
class CancelToken {
public:
    CancelToken() = default;
    static CancelToken make();

    // Callable from any thread, any number of times; runs the wake-ups once.
    void cancel() const;
    bool cancelled() const;
    // Whether cancel() can ever set this token (work then checks it as it goes).
    bool can_cancel() const { return state != nullptr; }

    // Keeps a wake-up registered while it lives; after its end the wake-up
    // neither runs nor is running.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

    private:
        friend class CancelToken;
        struct State;
        Subscription(std::shared_ptr<State> state, int id) : state(std::move(state)), id(id) {}
        void reset();
        std::shared_ptr<State> state;
        int id = 0;
    };
    // Runs `wake` when the token is cancelled; at once when it already is; never
    // for a token that cannot be cancelled. `wake` must not subscribe to or
    // cancel the same token.
    Subscription on_cancel(std::function<void()> wake) const;

private:
    std::shared_ptr<Subscription::State> state;
};

}  // namespace velmora
