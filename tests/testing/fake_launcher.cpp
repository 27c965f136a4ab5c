/*
 * A launcher that starts nothing: each popen_hidden or run_hidden call is recorded, then matched
 * against the rules from when and when_contains, the first fitting rule in insertion order
 * winning. A matched rule sets the exit code, hook and thrown error; an unmatched run_hidden
 * returns fallback. Rules and records share one mutex, and hooks run after it is released.
 */
#include "testing/fake_launcher.h"

#include <chrono>
#include <thread>

namespace velmora::testing {

namespace {
// Already exited: wait and poll return the code at once, kill does nothing and pid is 0.
class FinishedChild : public ChildProcess {
public:
    explicit FinishedChild(int code) : code(code) {}
    long long pid() const override { return 0; }
    int wait() override { return code; }
    std::optional<int> poll() override { return code; }
    void kill() override {}

private:
    int code;
};
}  // namespace

// Example: {"a", "b c"} gives "a b c"; nothing is quoted, so argument boundaries are not kept.
std::string join_args(const std::vector<std::string>& args) {
    std::string joined;
    for (const auto& a : args) {
        if (!joined.empty()) joined += ' ';
        joined += a;
    }
    return joined;
}

ScriptedLauncher::Rule& ScriptedLauncher::when(std::string program, RunResult result) {
    std::lock_guard guard(lock);
    Rule rule;
    rule.program = std::move(program);
    rule.result = std::move(result);
    rules.push_back(std::move(rule));
    return rules.back();
}

ScriptedLauncher::Rule& ScriptedLauncher::when_contains(std::string text, RunResult result) {
    std::lock_guard guard(lock);
    Rule rule;
    rule.contains = std::move(text);
    rule.result = std::move(result);
    rules.push_back(std::move(rule));
    return rules.back();
}

// The caller holds lock. times 0 skips a rule, a positive count drops by one per match, a negative
// one never runs out; with times 2 a rule matches twice, then calls fall to later rules.
const ScriptedLauncher::Rule* ScriptedLauncher::match(const std::vector<std::string>& args) {
    const std::string joined = join_args(args);
    for (Rule& rule : rules) {
        if (rule.times == 0) continue;
        if (!rule.program.empty() && (args.empty() || args[0] != rule.program)) continue;
        if (!rule.contains.empty() && joined.find(rule.contains) == std::string::npos) continue;
        if (rule.times > 0) --rule.times;
        return &rule;
    }
    return nullptr;
}

std::unique_ptr<ChildProcess> ScriptedLauncher::popen_hidden(const std::vector<std::string>& args,
                                                             const LaunchOptions& options) {
    std::function<void(const std::vector<std::string>&)> hook;
    int code = 0;
    {
        std::lock_guard guard(lock);
        recorded.push_back({args, options, true});
        const Rule* rule = match(args);
        // Here only launch_error, exit_code and on_call are used; the child reports the code
        // immediately.
        if (rule && rule->launch_error) throw LaunchError("scripted launch error");
        if (rule) {
            code = rule->result.exit_code;
            hook = rule->on_call;
        }
    }
    if (hook) hook(args);
    return std::make_unique<FinishedChild>(code);
}

RunResult ScriptedLauncher::run_hidden(const std::vector<std::string>& args, const LaunchOptions& options) {
    // The rule is copied under the lock because a pointer into rules may not stay valid once it is
    // released.
    Rule copy;
    bool matched = false;
    {
        std::lock_guard guard(lock);
        recorded.push_back({args, options, false});
        if (const Rule* rule = match(args)) {
            copy = *rule;
            matched = true;
        }
    }
    // The hook runs before any scripted error, so it sees the call even when the call then throws.
    if (matched && copy.on_call) copy.on_call(args);
    if (matched && copy.launch_error) throw LaunchError("scripted launch error");
    if (matched && copy.timeout) throw LaunchTimeout("scripted time-out");
    if (matched && copy.until_cancelled) {
        // Polls the token every 2 ms for up to 30 s, then throws LaunchCancelled or LaunchTimeout.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!options.cancel.cancelled() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (options.cancel.cancelled()) throw LaunchCancelled("scripted cancel");
        throw LaunchTimeout("scripted command never cancelled");
    }
    // Checked after the rule's own cases, so even a matched call throws when the token is already
    // cancelled.
    if (options.cancel.cancelled()) throw LaunchCancelled("cancelled before the start");
    return matched ? copy.result : fallback;
}

std::vector<ScriptedLauncher::Call> ScriptedLauncher::calls() const {
    std::lock_guard guard(lock);
    return recorded;
}

std::size_t ScriptedLauncher::call_count() const {
    std::lock_guard guard(lock);
    return recorded.size();
}

}  // namespace velmora::testing
