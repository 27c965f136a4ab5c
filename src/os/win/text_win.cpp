/*
 * Converts text between UTF-8, UTF-16 and Windows code pages, and builds readable error messages.
 * Every conversion makes two calls, a sizing call with no buffer and then the filling call, and an
 * input of more than INT_MAX units is cut to INT_MAX. Console output is decoded as UTF-8 when that
 * is plausible and otherwise through the OEM code page.
 */
#include "os/win/text.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <climits>

#include "core/app/case_folding.h"
#include "core/app/format.h"

namespace velmora::os::win {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    // MultiByteToWideChar counts in int; our texts are far below that.
    const int size = static_cast<int>(std::min<std::size_t>(utf8.size(), INT_MAX));
    // Sizing pass: "é" is two UTF-8 bytes and needs one UTF-16 unit, so needed is 1.
    int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    // A failed sizing call gives an empty string rather than an error.
    if (needed <= 0) return {};
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), needed);
    return out;
}

std::string narrow(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(utf16.size(), INT_MAX));
    int needed = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string out(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, out.data(), needed, nullptr, nullptr);
    return out;
}

std::string from_code_page(std::string_view bytes, unsigned code_page) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int needed = ::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0);
    // A code page the system rejects falls back to UTF-8 with invalid bytes replaced.
    if (needed <= 0) return decode_utf8_replace(bytes);
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), needed);
    return narrow(wide);
}

namespace {

// powershell, powershell.exe, C:\...\pwsh.exe, in any case.
bool is_powershell(std::string_view program) {
    const std::size_t slash = program.find_last_of("\\/");
    std::string name(slash == std::string_view::npos ? program : program.substr(slash + 1));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The suffix is stripped only when a name comes before it, so "C:\Tools\PWSH.EXE" becomes
    // "pwsh".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
    return name == "powershell" || name == "pwsh";
}

}  // namespace

std::string decode_console_output(std::string_view bytes, std::string_view program, unsigned oem_code_page) {
    // UTF-8 decoding wins for PowerShell, for a UTF-8 OEM code page, or for bytes that already
    // form valid UTF-8; only the remaining cases use the code page.
    if (is_powershell(program) || oem_code_page == CP_UTF8 || valid_utf8(bytes)) return decode_utf8_replace(bytes);
    return from_code_page(bytes, oem_code_page);
}

std::string error_text(unsigned long code) {
    wchar_t* buffer = nullptr;
    DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        text = narrow(std::wstring_view(buffer, length));
        // A message ending in ".\r\n" loses those three characters before " (code)" is appended.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
            text.pop_back();
    }
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the buffer, which must be freed
    // with LocalFree even when the conversion gave nothing.
    if (buffer) ::LocalFree(buffer);
    if (text.empty()) return "error " + std::to_string(code);
    return text + " (" + std::to_string(code) + ")";
}

}  // namespace velmora::os::win
