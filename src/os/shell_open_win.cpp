// Opening through the shell (ShellExecuteExW, verb "open"): the way a double-click
// starts a program, so that Windows shows its elevation prompt for programs whose
// manifest asks for administrator rights (CreateProcessW fails on those with
// ERROR_ELEVATION_REQUIRED), URIs reach their handlers, and what starts is not
// held by a job of ours.
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

#include "os/shell_open_factory.h"
#include "os/win/command_line.h"
#include "os/win/text.h"

namespace velmora::os {

namespace {

// ShellExecuteEx may run shell extensions, which need COM on the calling thread
// (the tools call it from short-lived workers). A thread that already has COM in
// another mode keeps it.
class ComApartment {
public:
    ComApartment() : result(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComApartment() {
        if (SUCCEEDED(result)) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result;
};

class WinShellOpen : public ShellOpen {
public:
    bool is_windows() const override { return true; }

    std::optional<ShellOpenError> open(const std::string& file, const std::vector<std::string>& arguments) override {
        if (file.empty()) return ShellOpenError{ShellOpenError::Code::failed, ERROR_INVALID_PARAMETER, "empty file"};
        const std::wstring wide_file = win::widen(file);
        std::wstring parameters;
        for (const std::string& argument : arguments) {
            if (argument.find('\0') != std::string::npos) {
                return ShellOpenError{ShellOpenError::Code::failed, ERROR_INVALID_PARAMETER,
                                      "argument holds a NUL character"};
            }
            if (!parameters.empty()) parameters += L' ';
            win::append_quoted_argument(parameters, win::widen(argument));
        }

        ComApartment com;
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // NOASYNC: the worker that calls this may end right after; FLAG_NO_UI: the
        // caller shows the failure in its own words. No process handle is asked
        // for: nothing waits on the started program.
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"open";
        info.lpFile = wide_file.c_str();
        info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
        info.nShow = SW_SHOWNORMAL;
        if (!::ShellExecuteExW(&info)) {
            const DWORD code = ::GetLastError();
            return ShellOpenError{
                code == ERROR_CANCELLED ? ShellOpenError::Code::cancelled : ShellOpenError::Code::failed,
                static_cast<long>(code), win::error_text(code)};
        }
        return std::nullopt;
    }

    std::optional<std::uint32_t> session_id() const override {
        DWORD session = 0;
        if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return std::nullopt;
        return static_cast<std::uint32_t>(session);
    }
};

}  // namespace

std::unique_ptr<ShellOpen> make_shell_open() {
    return std::make_unique<WinShellOpen>();
}

}  // namespace velmora::os
