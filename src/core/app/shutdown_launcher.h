#pragma once

#include "core/app/launcher.h"

namespace velmora {

// The launcher the program hands out: a run ends as soon as either its own
// cancel token or the program's shutdown token is cancelled, so closing the
// window ends the hidden children (GPU counters, details script, nvidia-smi)
// instead of waiting out their time-outs. Once the shutdown token is
// cancelled, nothing new is started. A child handed out by popen_hidden
// (a program the user asked for) is left alone.
class ShutdownLauncher : public Launcher {
public:
    // `inner` must outlive this object.
    ShutdownLauncher(Launcher& inner, CancelToken shutdown);

    std::unique_ptr<ChildProcess> popen_hidden(const std::vector<std::string>& args,
                                               const LaunchOptions& options) override;
    RunResult run_hidden(const std::vector<std::string>& args, const LaunchOptions& options) override;
    std::uint32_t hidden_creation_flags() const override { return inner.hidden_creation_flags(); }

private:
    Launcher& inner;
    CancelToken shutdown;
};

}  // namespace velmora
