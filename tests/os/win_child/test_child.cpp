// A console program the Windows launcher tests start: each mode shows one
// thing the launcher must get right. Output goes through WriteFile so that
// the bytes arrive exactly as written (no text-mode translation).
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

// The arguments as the runtime parsed them, not expanded as file patterns.
int _dowildcard = 0;

namespace {

void write(DWORD which, const std::string& bytes) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}
void out(const std::string& bytes) { write(STD_OUTPUT_HANDLE, bytes); }

std::string utf8(const wchar_t* text) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), n, nullptr, nullptr);
    return s;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string h = "x";  // never empty, so an empty argument still shows
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

// Starts this program again in `sleep` mode; the copy inherits our output.
DWORD start_sleeping_copy(const wchar_t* ms) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(self) + L"\" sleep " + ms;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) return 0;
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return info.dwProcessId;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        out("usage: velmora_test_child MODE ...\n");
        return 2;
    }
    const std::wstring mode = argv[1];
    if (mode == L"args") {
        // Each argument after the mode as the C runtime and as CommandLineToArgvW see it.
        int shell_count = 0;
        wchar_t** shell = ::CommandLineToArgvW(::GetCommandLineW(), &shell_count);
        out(std::to_string(argc - 2) + " " + std::to_string(shell_count - 2) + "\n");
        for (int i = 2; i < argc || i < shell_count; ++i) {
            out((i < argc ? hex(utf8(argv[i])) : "-") + " " + (i < shell_count ? hex(utf8(shell[i])) : "-") + "\n");
        }
        ::LocalFree(shell);
        return 0;
    }
    if (mode == L"bad-utf8") {
        out("ok \xff\xfe end\n");
        write(STD_ERROR_HANDLE, "err \xc3(\n");
        return 0;
    }
    if (mode == L"exit" && argc > 2) {
        out("partial\n");
        return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    }
    if (mode == L"sleep" && argc > 2) {
        ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (mode == L"pid-sleep" && argc > 2) {
        out(std::to_string(::GetCurrentProcessId()) + "\n");
        ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (mode == L"tree-sleep" && argc > 2) {
        DWORD grandchild = start_sleeping_copy(argv[2]);
        out(std::to_string(::GetCurrentProcessId()) + " " + std::to_string(grandchild) + "\n");
        ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (mode == L"cwd") {
        wchar_t dir[MAX_PATH * 4];
        ::GetCurrentDirectoryW(MAX_PATH * 4, dir);
        out(utf8(dir));
        return 0;
    }
    if (mode == L"noise") {
        out("to out\n");
        write(STD_ERROR_HANDLE, "to err\n");
        return 0;
    }
    if (mode == L"stdin") {
        // Counts what arrives on standard input until its end.
        char buffer[4096];
        DWORD n = 0;
        unsigned long long total = 0;
        while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &n, nullptr) && n > 0) total += n;
        out(std::to_string(total) + "\n");
        return 0;
    }
    if (mode == L"print" && argc > 2) {
        out(utf8(argv[2]));
        return 0;
    }
    if (mode == L"touch" && argc > 2) {
        // Leaves a file behind: how a test sees that a program started without a handle to it.
        HANDLE file = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 3;
        DWORD written = 0;
        ::WriteFile(file, "started", 7, &written, nullptr);
        ::CloseHandle(file);
        return 0;
    }
    if (mode == L"console-window") {
        out(::GetConsoleWindow() ? "window\n" : "none\n");
        return 0;
    }
    out("unknown mode\n");
    return 2;
}
