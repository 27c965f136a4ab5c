/*
 * Runs a child with standard output captured and turns a non-zero exit status into
 * CalledProcessError carrying both captured streams.
 */
#include "core/app/launcher.h"

namespace velmora {

std::string Launcher::check_output_hidden(const std::vector<std::string>& args, LaunchOptions options) {
    // `options` is a copy, so forcing capture here leaves the caller's options untouched.
    options.stdout_mode = StreamMode::capture;
    RunResult result = run_hidden(args, options);
    if (result.exit_code != 0) throw CalledProcessError(result.exit_code, result.out, result.err);
    return result.out;
}

}  // namespace velmora
