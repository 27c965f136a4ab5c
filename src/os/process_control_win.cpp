// Process actions on Windows: taskkill for stop, NtSuspendProcess for suspend,
// the PowerShell details script, and explorer for the folder.
#include <windows.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "core/processes/process_details.h"
#include "os/process_control_factory.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace {

using processes::StopResult;
using processes::SuspendResult;

using NtSuspendProcessFn = LONG(NTAPI*)(HANDLE);

NtSuspendProcessFn nt_suspend_process() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    FARPROC found = ntdll ? ::GetProcAddress(ntdll, "NtSuspendProcess") : nullptr;
    return reinterpret_cast<NtSuspendProcessFn>(reinterpret_cast<void (*)()>(found));
}

class WinProcessControl : public processes::ProcessControl {
public:
    explicit WinProcessControl(Launcher& launcher) : launcher(launcher) {}

    StopResult stop(long long pid) override { return processes::stop_with_taskkill(launcher, pid); }

    SuspendResult suspend(long long pid) override {
        // An identifier that does not fit a DWORD would name another process.
        if (pid <= 0 || pid > static_cast<long long>(std::numeric_limits<DWORD>::max())) {
            return SuspendResult::open_denied;
        }
        // The handle closes on every path when it goes out of scope.
        win::Handle process(::OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, static_cast<DWORD>(pid)));
        if (!process) return SuspendResult::open_denied;
        const NtSuspendProcessFn suspend_process = nt_suspend_process();
        if (!suspend_process) return SuspendResult::suspend_denied;
        return suspend_process(process.get()) == 0 ? SuspendResult::done : SuspendResult::suspend_denied;
    }

    Result<Json> details(long long pid) override { return processes::details_by_script(launcher, pid); }

    void reveal_in_folder(const std::string& path) override {
        if (path.empty()) return;
        processes::start_detached(launcher, {"explorer", "/select,", path});
    }

private:
    Launcher& launcher;
};

}  // namespace

std::unique_ptr<processes::ProcessControl> make_process_control(Launcher& launcher) {
    return std::make_unique<WinProcessControl>(launcher);
}

}  // namespace velmora::os
