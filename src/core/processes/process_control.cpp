/*
 * Runs the two launcher jobs the process controls need: stopping a process by its pid through
 * taskkill, and starting a program without waiting for it. stop_with_taskkill waits for taskkill
 * and turns its exit code and captured output into a StopResult. start_detached gives the child
 * handle to a detached waiter thread.
 */
#include "core/processes/process_control.h"

#include <exception>
#include <memory>
#include <thread>

#include "core/app/format.h"
#include "core/app/text_util.h"

namespace velmora::processes {

StopResult stop_with_taskkill(Launcher& launcher, long long pid) {
    static const char* const REFUSED = "Windows a refuse l'action.";
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::capture;
    options.text = true;
    RunResult result;
    try {
        // The pid goes in as decimal text; an exception from the launcher is reported as the same
        // refusal as an empty error output.
        result = launcher.run_hidden({"taskkill", "/PID", std::to_string(pid), "/F"}, options);
    } catch (const std::exception&) {
        return {false, REFUSED};
    }
    if (result.exit_code == 0) return {true, {}};
    // The error output comes first; both outputs are decoded and trimmed, so output made only of
    // blanks falls through to the next choice.
    std::string message = trimmed(decode_utf8_replace(result.err));
    if (message.empty()) message = trimmed(decode_utf8_replace(result.out));
    if (message.empty()) message = REFUSED;
    return {false, message};
}

void start_detached(Launcher& launcher, const std::vector<std::string>& args) {
    LaunchOptions options;
    options.stdout_mode = StreamMode::discard;
    options.stderr_mode = StreamMode::discard;
    std::shared_ptr<ChildProcess> child;
    try {
        child = launcher.popen_hidden(args, options);
    } catch (const std::exception&) {
        return;
    }
    // A null handle is ignored just as a launch that throws is.
    if (!child) return;
    // A dropped handle would end the child; the waiter keeps it until it exits.
    try {
        std::thread([child] {
            try {
                child->wait();
            } catch (...) {
            }
        }).detach();
    } catch (const std::exception&) {
        // No thread to spare: keep the handle for the life of the program instead.
        new std::shared_ptr<ChildProcess>(std::move(child));
    }
}

}  // namespace velmora::processes
