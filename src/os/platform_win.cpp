// Environment, known folders and the desktop calls made at start, on Windows.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>
#include <filesystem>
#include <memory>
#include <string_view>

#include "core/app/placement.h"
#include "os/factory.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace {

// A function of a DLL loaded at run time, as its real type. The detour through
// a plain function pointer is the cast GCC accepts between function types.
template <typename Function>
Function find_function(HMODULE module, const char* name) {
    FARPROC found = module ? ::GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

std::optional<std::wstring> environment_variable(const std::wstring& name) {
    ::SetLastError(ERROR_SUCCESS);
    auto value = win::fill_string(
        [&](wchar_t* buffer, unsigned long size) { return ::GetEnvironmentVariableW(name.c_str(), buffer, size); });
    if (value) return value;
    // 0 is also the length of a variable that is set and empty.
    if (::GetLastError() == ERROR_SUCCESS) return std::wstring();
    return std::nullopt;
}

class WinEnvironment : public Environment {
public:
    std::optional<std::string> get(const std::string& name) const override {
        if (name.empty() || name.find('=') != std::string::npos) return std::nullopt;
        auto value = environment_variable(win::widen(name));
        if (!value) return std::nullopt;
        return win::narrow(*value);
    }

    std::vector<std::string> names() const override {
        struct FreeBlock {
            void operator()(wchar_t* block) const { ::FreeEnvironmentStringsW(block); }
        };
        std::vector<std::string> out;
        const std::unique_ptr<wchar_t, FreeBlock> block(::GetEnvironmentStringsW());
        if (!block) return out;
        // "name=value" texts one after another, the block ended by an empty one.
        // Entries starting with '=' are the per-drive current folders.
        for (const wchar_t* entry = block.get(); *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring_view text(entry);
            if (entry[0] != L'=') out.push_back(win::narrow(text.substr(0, text.find(L'='))));
        }
        return out;
    }

    std::filesystem::path home() const override {
        win::CoTaskMem<wchar_t> profile;
        if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, KF_FLAG_DEFAULT, nullptr, profile.put())) &&
            profile && *profile.get())
            return std::filesystem::path(profile.get());
        if (auto value = environment_variable(L"USERPROFILE"); value && !value->empty())
            return std::filesystem::path(*value);
        return std::filesystem::path(L"C:\\");
    }

    // Per-user data without LOCALAPPDATA goes to the home folder here.
    std::filesystem::path data_home_fallback() const override { return home(); }

    // The Desktop known folder follows a Desktop the user (or a policy) moved,
    // for example into a synchronised folder.
    std::filesystem::path desktop() const override {
        win::CoTaskMem<wchar_t> folder;
        if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Desktop, KF_FLAG_DEFAULT, nullptr, folder.put())) && folder &&
            *folder.get()) {
            std::filesystem::path desktop(folder.get());
            std::error_code ec;
            if (std::filesystem::is_directory(desktop, ec)) return desktop;
        }
        return desktop_fallback(home());
    }

    // The architecture Windows names for this process (AMD64, ARM64, x86).
    std::string architecture() const override { return get("PROCESSOR_ARCHITECTURE").value_or(""); }
};

class WinDesktopPlatform : public DesktopPlatform {
public:
    void make_dpi_aware() override {
        // shcore exists from Windows 8.1 on; loaded at run time so that the
        // program still starts where it does not.
        using SetAwareness = HRESULT(WINAPI*)(int);
        constexpr int PER_MONITOR_AWARE = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
        win::Module shcore(::LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (auto set_awareness = find_function<SetAwareness>(shcore.get(), "SetProcessDpiAwareness")) {
            const HRESULT hr = set_awareness(PER_MONITOR_AWARE);
            // E_ACCESSDENIED: the awareness was already set (manifest or an earlier call).
            if (SUCCEEDED(hr) || hr == E_ACCESSDENIED) return;
        }
        ::SetProcessDPIAware();
    }

    void set_app_user_model_id(const std::string& id) override {
        ::SetCurrentProcessExplicitAppUserModelID(win::widen(id).c_str());
    }

    std::optional<WorkArea> work_area() override {
        RECT rect{};
        if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rect, 0)) return std::nullopt;
        if (rect.right <= rect.left || rect.bottom <= rect.top) return std::nullopt;
        return WorkArea{static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
                        static_cast<int>(rect.bottom)};
    }

    bool is_admin() override { return ::IsUserAnAdmin() != FALSE; }
};

}  // namespace

std::unique_ptr<Environment> make_environment() { return std::make_unique<WinEnvironment>(); }
std::unique_ptr<DesktopPlatform> make_desktop_platform() { return std::make_unique<WinDesktopPlatform>(); }

}  // namespace velmora::os
