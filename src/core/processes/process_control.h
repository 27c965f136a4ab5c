#pragma once

// Stopping, suspending, examining and locating one process.
#include <string>
#include <vector>

#include "core/app/json_fwd.h"
#include "core/app/launcher.h"
#include "core/app/result.h"

namespace velmora::processes {

struct StopResult {
    bool ok = false;
    std::string message;  // the trimmed error text shown in the warning when !ok
};

enum class SuspendResult { done, open_denied, suspend_denied };

// Stop, suspend, details and "show in folder" of one process. stop/suspend run
// on the UI thread; details runs on a worker thread.
class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual StopResult stop(long long pid) = 0;
    virtual SuspendResult suspend(long long pid) = 0;
    // The details object (PID, Name, Path, Publisher, Signature, Runtime,
    // Threads), or why there is none.
    virtual Result<Json> details(long long pid) = 0;
    // Never waits.
    virtual void reveal_in_folder(const std::string& path) = 0;
};

// taskkill /PID <pid> /F through the hidden launcher: ok on exit 0, else the
// error output, else the standard output, else "Windows a refuse l'action.",
// trimmed.
StopResult stop_with_taskkill(Launcher& launcher, long long pid);

// Starts a program through the hidden launcher and returns at once; a
// background thread waits for it, so it is neither ended early nor left
// unreaped. A program that cannot be started is ignored.
void start_detached(Launcher& launcher, const std::vector<std::string>& args);

}  // namespace velmora::processes
