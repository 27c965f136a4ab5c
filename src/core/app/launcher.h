#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/cancel.h"

namespace velmora {

// What happens to one output stream of a child program.
enum class StreamMode { inherit, capture, discard };

struct LaunchOptions {
    StreamMode stdout_mode = StreamMode::inherit;
    StreamMode stderr_mode = StreamMode::inherit;
    // Captured output is decoded as UTF-8 with invalid bytes replaced (on Windows a
    // console tool's output that is not UTF-8 is read in the OEM code page); false
    // keeps raw bytes.
    bool text = true;
    // Seconds; none waits for ever.
    std::optional<double> timeout;
    // Working folder of the child; empty keeps ours.
    std::string cwd;
    // Process-creation flags of the caller's own; when absent the hidden flag is used.
    std::optional<std::uint32_t> creation_flags;
    // Once cancelled, run_hidden ends the child (and what it started where the
    // platform tracks that) and raises LaunchCancelled; neither call starts a
    // child for a token that is already cancelled. A child handed out by
    // popen_hidden is its caller's to end.
    CancelToken cancel;
};

struct RunResult {
    int exit_code = 0;
    std::string out;
    std::string err;
};

// The program could not be started at all (not found, not executable).
struct LaunchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The time-out expired; the child was killed and reaped.
struct LaunchTimeout : std::runtime_error {
    explicit LaunchTimeout(const std::string& what, std::string partial_out = {})
        : std::runtime_error(what), out(std::move(partial_out)) {}
    std::string out;
};

// The caller's cancel token was set; the child was killed and reaped.
struct LaunchCancelled : std::runtime_error {
    explicit LaunchCancelled(const std::string& what, std::string partial_out = {})
        : std::runtime_error(what), out(std::move(partial_out)) {}
    std::string out;
};

// check_output_hidden: the child ended with a non-zero status.
struct CalledProcessError : std::runtime_error {
    CalledProcessError(int code, std::string output, std::string error_text)
        : std::runtime_error("command exited with status " + std::to_string(code)),
          exit_code(code),
          out(std::move(output)),
          err(std::move(error_text)) {}
    int exit_code;
    std::string out;
    std::string err;
};

// A started child program.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual long long pid() const = 0;
    // Waits for the end; returns the exit status.
    virtual int wait() = 0;
    // Non-blocking: the exit status once ended.
    virtual std::optional<int> poll() = 0;
    // Ends the child (and reaps it).
    virtual void kill() = 0;
};

// Starts console programs without a console window. Arguments are an argument
// vector; no shell ever sees them.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Starts and returns at once. Output modes other than inherit/discard are treated as discard.
    virtual std::unique_ptr<ChildProcess> popen_hidden(const std::vector<std::string>& args,
                                                       const LaunchOptions& options) = 0;
    // Runs to the end; a non-zero status is not an error, an expired time-out is (LaunchTimeout)
    // and so is a cancel (LaunchCancelled).
    virtual RunResult run_hidden(const std::vector<std::string>& args, const LaunchOptions& options) = 0;
    // Runs and returns standard output; a non-zero status raises CalledProcessError.
    std::string check_output_hidden(const std::vector<std::string>& args, LaunchOptions options);
    // The process-creation flags that give a console program no window on this
    // platform (CREATE_NO_WINDOW on Windows); 0 where programs get no console window.
    virtual std::uint32_t hidden_creation_flags() const { return 0; }
};

}  // namespace velmora
