/*
 * Wraps another launcher so that program shutdown stops hidden runs and blocks new launches, while
 * the children handed out by popen_hidden are left running. Both launch calls refuse to start once
 * the shutdown token is cancelled. run_hidden merges the caller's token and the shutdown token
 * into one fresh token and passes only that token to the inner launcher.
 */
#include "core/app/shutdown_launcher.h"

#include <utility>

namespace velmora {

ShutdownLauncher::ShutdownLauncher(Launcher& inner_launcher, CancelToken shutdown_token)
    : inner(inner_launcher), shutdown(std::move(shutdown_token)) {}

std::unique_ptr<ChildProcess> ShutdownLauncher::popen_hidden(const std::vector<std::string>& args,
                                                             const LaunchOptions& options) {
    // The check happens before anything starts, so after shutdown no new program is launched.
    if (shutdown.cancelled()) throw LaunchCancelled("the program is closing");
    return inner.popen_hidden(args, options);
}

RunResult ShutdownLauncher::run_hidden(const std::vector<std::string>& args, const LaunchOptions& options) {
    if (shutdown.cancelled()) throw LaunchCancelled("the program is closing");
    // A shutdown token that can never fire adds nothing, so the caller's options pass through
    // unchanged.
    if (!shutdown.can_cancel()) return inner.run_hidden(args, options);
    // One token that either cancel sets; the inner launcher waits on it alone.
    LaunchOptions joined = options;
    // A fresh token replaces the caller's own one in the copy. The two subscriptions below forward
    // into it, and they stay held in locals until the run returns.
    joined.cancel = CancelToken::make();
    const CancelToken either = joined.cancel;
    const CancelToken::Subscription on_shutdown = shutdown.on_cancel([either] { either.cancel(); });
    CancelToken::Subscription on_own;
    // A caller token that cannot cancel gets no subscription; on_own then stays
    // default-constructed.
    if (options.cancel.can_cancel()) on_own = options.cancel.on_cancel([either] { either.cancel(); });
    return inner.run_hidden(args, joined);
}

}  // namespace velmora
