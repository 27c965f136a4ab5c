#pragma once

// Running a program with administrator rights, as the platform allows it. On
// Windows a program is started through the elevation prompt (ShellExecuteExW,
// verb "runas"); other platforms have no such thing and say so.
//
// Implementations: src/os/elevation_win.cpp, src/os/elevation_linux.cpp
// (made by os::make_elevation()), and FakeElevation in tests/testing.

#include <optional>
#include <string>
#include <string_view>

#include "core/app/path_fwd.h"

namespace velmora {

class CancelToken;

// Exit code of a program whose start the user declined at the elevation
// prompt (ERROR_CANCELLED).
inline constexpr int ELEVATION_DECLINED_CODE = 1223;

// How an elevated run ended.
struct ElevatedExit {
    enum class Kind {
        ended,      // the program ran; `code` is its exit code
        declined,   // the user said no at the prompt; `code` is 1223
        failed,     // it could not be started elevated; `code` is 1, `error` the system's message
        cancelled,  // the caller's token was set first; the program (if started) runs on alone
    };
    Kind kind = Kind::failed;
    int code = 1;
    std::string error;
};

class Elevation {
public:
    virtual ~Elevation() = default;

    // Whether this platform can run anything elevated at all.
    virtual bool supported() const = 0;
    // Windows PowerShell of the system folder (never one found through PATH or
    // the current folder); none where there is none.
    virtual std::optional<std::string> system_powershell() const = 0;
    // The Program Files folder as the system knows it (not as the environment
    // says): only administrators can write there.
    virtual std::optional<std::filesystem::path> program_files_dir() const = 0;
    // The user's own temporary folder.
    virtual std::filesystem::path user_temp_dir() const = 0;
    // Creates `path` as a new file, readable and writable by its owner, and writes
    // `bytes`: fails when anything exists at that name already (a link included).
    // Returns the failure's message, or nothing on success.
    virtual std::optional<std::string> create_new_file(const std::filesystem::path& path, std::string_view bytes) = 0;

    // Starts `program` with the command-line `parameters` through the elevation
    // prompt, without a window, and waits for its end or for `cancel`, whichever
    // comes first. Never times out.
    virtual ElevatedExit run_elevated(const std::string& program, const std::string& parameters,
                                      const CancelToken& cancel) = 0;
};

}  // namespace velmora
