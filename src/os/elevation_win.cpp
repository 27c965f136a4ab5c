// Elevation on Windows: ShellExecuteExW with the "runas" verb shows the
// elevation prompt and starts the program with administrator rights. The
// program's process handle comes back (SEE_MASK_NOCLOSEPROCESS); the wait is on
// that handle and on an event the caller's cancel token sets.
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>

#include "core/app/cancel.h"
#include "os/elevation_factory.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace {

using win::Handle;

// COM on the calling thread for the time of one ShellExecuteExW, as the shell
// asks: verbs may be carried out by shell extensions.
class ComApartment {
public:
    ComApartment()
        : initialized(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (initialized) ::CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool initialized;
};

class WinElevation : public Elevation {
public:
    bool supported() const override { return true; }

    std::optional<std::string> system_powershell() const override {
        auto system = win::fill_string(
            [](wchar_t* buffer, unsigned long size) { return ::GetSystemDirectoryW(buffer, size); }, MAX_PATH);
        if (!system) return std::nullopt;
        const std::wstring path = *system + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::nullopt;
        return win::narrow(path);
    }

    std::optional<std::filesystem::path> program_files_dir() const override {
        win::CoTaskMem<wchar_t> folder;
        if (FAILED(::SHGetKnownFolderPath(FOLDERID_ProgramFiles, KF_FLAG_DEFAULT, nullptr, folder.put())) || !folder ||
            !*folder.get()) {
            return std::nullopt;
        }
        return std::filesystem::path(folder.get());
    }

    std::filesystem::path user_temp_dir() const override {
        auto temp = win::fill_string([](wchar_t* buffer, unsigned long size) { return ::GetTempPathW(size, buffer); },
                                     MAX_PATH + 1);
        if (!temp) return std::filesystem::path(L"C:\\Windows\\Temp");
        return std::filesystem::path(*temp);
    }

    std::optional<std::string> create_new_file(const std::filesystem::path& path, std::string_view bytes) override {
        // CREATE_NEW fails on any existing name, a symbolic link or junction included.
        Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return win::error_text(::GetLastError());
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            const auto part = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
            if (!::WriteFile(file.get(), bytes.data() + done, part, &written, nullptr) || written == 0) {
                const std::string failure = win::error_text(::GetLastError());
                file.reset();
                ::DeleteFileW(path.c_str());
                return failure;
            }
            done += written;
        }
        return std::nullopt;
    }

    ElevatedExit run_elevated(const std::string& program, const std::string& parameters,
                              const CancelToken& cancel) override {
        if (cancel.cancelled()) return {ElevatedExit::Kind::cancelled, -1, {}};
        Handle cancelled(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!cancelled) return {ElevatedExit::Kind::failed, 1, win::error_text(::GetLastError())};
        // Set from the canceller's thread; the subscription ends before the event closes.
        const CancelToken::Subscription wake = cancel.on_cancel([event = cancelled.get()] { ::SetEvent(event); });

        const std::wstring file = win::widen(program);
        const std::wstring arguments = win::widen(parameters);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        // The process handle back; the call finished before it returns; no error dialog of its own.
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = L"runas";
        info.lpFile = file.c_str();
        info.lpParameters = arguments.c_str();
        info.nShow = SW_HIDE;
        BOOL started = FALSE;
        DWORD failure = ERROR_SUCCESS;
        {
            ComApartment com;
            started = ::ShellExecuteExW(&info);
            if (!started) failure = ::GetLastError();
        }
        if (!started) {
            if (failure == ERROR_CANCELLED) {
                return {ElevatedExit::Kind::declined, ELEVATION_DECLINED_CODE, win::error_text(failure)};
            }
            return {ElevatedExit::Kind::failed, 1, win::error_text(failure)};
        }
        Handle process(info.hProcess);
        // A verb carried out without a new process (DDE) gives no handle to wait on.
        if (!process) return {ElevatedExit::Kind::failed, 1, "the elevated program gave no process to wait for"};

        const HANDLE waits[2] = {process.get(), cancelled.get()};
        const DWORD woke = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 + 1) return {ElevatedExit::Kind::cancelled, -1, {}};
        if (woke != WAIT_OBJECT_0) return {ElevatedExit::Kind::failed, 1, win::error_text(::GetLastError())};
        DWORD code = 0;
        if (!::GetExitCodeProcess(process.get(), &code)) {
            return {ElevatedExit::Kind::failed, 1, win::error_text(::GetLastError())};
        }
        return {ElevatedExit::Kind::ended, static_cast<int>(code), {}};
    }
};

}  // namespace

std::unique_ptr<Elevation> make_elevation() {
    return std::make_unique<WinElevation>();
}

}  // namespace velmora::os
