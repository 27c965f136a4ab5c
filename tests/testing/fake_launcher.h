#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/launcher.h"

namespace velmora::testing {

// A launcher that runs nothing: it records every call and answers from a script.
// Rules are matched in order by the program name (args[0]) or, when `contains`
// is set, by a substring of the joined command line; a rule with `times` left 0
// is spent. Unmatched calls get the default result.
class ScriptedLauncher : public Launcher {
public:
    struct Rule {
        std::string program;   // empty: any program
        std::string contains;  // empty: any command line
        RunResult result;
        bool timeout = false;       // raise LaunchTimeout
        bool launch_error = false;  // raise LaunchError
        // run_hidden waits until the caller's cancel token is set, then raises
        // LaunchCancelled (a command that would run for ever; gives up after 30 s).
        bool until_cancelled = false;
        int times = -1;             // -1: for ever
        std::function<void(const std::vector<std::string>&)> on_call;
    };
    struct Call {
        std::vector<std::string> args;
        LaunchOptions options;
        bool popen = false;
    };

    Rule& when(std::string program, RunResult result = {});
    Rule& when_contains(std::string text, RunResult result = {});
    void set_default(RunResult result) { fallback = std::move(result); }

    std::unique_ptr<ChildProcess> popen_hidden(const std::vector<std::string>& args,
                                               const LaunchOptions& options) override;
    RunResult run_hidden(const std::vector<std::string>& args, const LaunchOptions& options) override;

    std::vector<Call> calls() const;
    std::size_t call_count() const;

private:
    const Rule* match(const std::vector<std::string>& args);

    mutable std::mutex lock;
    std::deque<Rule> rules;
    std::vector<Call> recorded;
    RunResult fallback;
};

std::string join_args(const std::vector<std::string>& args);

}  // namespace velmora::testing
