#pragma once

#include <functional>
#include <memory>

namespace velmora::net {

// A cancel flag shared by the requests of one job. Copies share the flag, so
// the owner keeps one copy and hands the others to its requests. Cancelling
// also wakes whoever subscribed (a client blocked in a poll), from the
// cancelling thread.
class CancelToken {
public:
    CancelToken();

    void cancel() const;
    bool cancelled() const;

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
    // Runs `wake` when the token is cancelled; at once when it already is.
    // `wake` must not subscribe to or cancel the same token.
    Subscription on_cancel(std::function<void()> wake) const;

private:
    std::shared_ptr<Subscription::State> state;
};

}  // namespace velmora::net
