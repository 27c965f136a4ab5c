#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/shell_open.h"

namespace velmora::testing {

// A shell that opens nothing: it records every request and answers from the
// fields (an error by file name, else success). Safe to call from workers.
class FakeShellOpen : public ShellOpen {
public:
    struct Request {
        std::string file;
        std::vector<std::string> arguments;
    };

    bool windows = true;
    std::optional<std::uint32_t> session = 1;

    void fail(const std::string& file, ShellOpenError error) {
        std::lock_guard guard(lock);
        failures[file] = std::move(error);
    }
    std::vector<Request> requests() const {
        std::lock_guard guard(lock);
        return recorded;
    }

    bool is_windows() const override { return windows; }
    std::optional<ShellOpenError> open(const std::string& file, const std::vector<std::string>& arguments) override {
        std::lock_guard guard(lock);
        recorded.push_back({file, arguments});
        if (!windows) return ShellOpenError{ShellOpenError::Code::windows_only, 0, {}};
        auto found = failures.find(file);
        if (found != failures.end()) return found->second;
        return std::nullopt;
    }
    std::optional<std::uint32_t> session_id() const override { return session; }

private:
    mutable std::mutex lock;
    std::vector<Request> recorded;
    std::map<std::string, ShellOpenError> failures;
};

}  // namespace velmora::testing
