#pragma once

#include <atomic>
#include <memory>

namespace velmora {

// A request to stop, shared between whoever may ask and the work that listens.
// Copies share one flag. A default-made token can never be cancelled, so work
// given none runs as before.
class CancelToken {
public:
    CancelToken() = default;
    // A token that cancel() can set.
    static CancelToken make() {
        CancelToken token;
        token.flag = std::make_shared<std::atomic<bool>>(false);
        return token;
    }

    // Callable from any thread, any number of times.
    void cancel() const {
        if (flag) flag->store(true);
    }
    bool cancelled() const { return flag && flag->load(); }
    // Whether cancel() can ever set this token (work then checks it as it goes).
    bool can_cancel() const { return flag != nullptr; }

private:
    std::shared_ptr<std::atomic<bool>> flag;
};

}  // namespace velmora
