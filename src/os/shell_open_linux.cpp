// Linux has no Windows shell: the tools page's Windows programs, Explorer and the
// Windows settings pages are not there, and nothing is started in their place.
#include "os/shell_open_factory.h"

namespace velmora::os {

namespace {

class LinuxShellOpen : public ShellOpen {
public:
    bool is_windows() const override { return false; }
    std::optional<ShellOpenError> open(const std::string&, const std::vector<std::string>&) override {
        return ShellOpenError{ShellOpenError::Code::windows_only, 0, {}};
    }
    std::optional<std::uint32_t> session_id() const override { return std::nullopt; }
};

}  // namespace

std::unique_ptr<ShellOpen> make_shell_open() {
    return std::make_unique<LinuxShellOpen>();
}

}  // namespace velmora::os
