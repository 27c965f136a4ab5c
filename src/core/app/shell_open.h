#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Why the shell did not open something.
struct ShellOpenError {
    enum class Code {
        windows_only,  // no Windows shell on this system; nothing was started
        cancelled,     // the user declined the elevation prompt (ERROR_CANCELLED)
        failed,        // any other failure; `text` says which
    };
    Code code = Code::failed;
    // The platform's error number when there is one (a Win32 error code), else 0.
    long native = 0;
    // The system's own message, for the error box.
    std::string text;
};

// The Windows shell as the tools page uses it. Programs started through it open
// as a double-click would open them: a program whose manifest asks for
// administrator rights gets Windows' elevation prompt instead of failing, and
// the started program is not tied to ours (it outlives Velmora).
class ShellOpen {
public:
    virtual ~ShellOpen() = default;
    // Whether this system has the Windows shell and the Windows programs the tools
    // start (PowerShell, mmc, Explorer). Off Windows every tool answers "Windows only".
    virtual bool is_windows() const = 0;
    // Asks the shell to open `file` (a program, a document or a URI such as
    // "ms-settings:windowsupdate") with the verb "open"; `arguments` are quoted for
    // the program's command line. Returns once the shell has started it (or the user
    // answered the elevation prompt); the error otherwise.
    virtual std::optional<ShellOpenError> open(const std::string& file, const std::vector<std::string>& arguments) = 0;
    // The logon session of this process (ProcessIdToSessionId), when known.
    virtual std::optional<std::uint32_t> session_id() const = 0;
};

}  // namespace velmora
