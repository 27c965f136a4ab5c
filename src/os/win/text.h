#pragma once

// UTF-8 (our strings) to and from UTF-16 (the W functions of Win32).
#include <optional>
#include <string>
#include <string_view>

#include "os/win/growing_buffer.h"

namespace velmora::os::win {

// Invalid UTF-8 becomes U+FFFD, as MultiByteToWideChar does without MB_ERR_INVALID_CHARS.
std::wstring widen(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

// Text in a Windows code page (CP_OEMCP, 850, ...) as UTF-8; bytes without a
// character there come back as the code page maps them (U+FFFD or its default).
std::string from_code_page(std::string_view bytes, unsigned code_page);

// The captured output of `program` as UTF-8. Console tools (taskkill, netsh...)
// write in the OEM code page `oem_code_page`; output that is already valid
// UTF-8 is kept as it is, since a text in the OEM code page seldom is.
// PowerShell's output is UTF-8 (our scripts set its output encoding), invalid
// bytes replaced.
std::string decode_console_output(std::string_view bytes, std::string_view program, unsigned oem_code_page);

// The system's message for a Win32 error code, in UTF-8, without the trailing
// line break; the bare number when the system has none.
std::string error_text(unsigned long code);

// Calls an API of the common "fill this buffer" shape until the text fits:
// `call(buffer, capacity)` returns the length written (without the NUL) when it
// fits, the capacity needed (with the NUL) when it does not, and 0 on failure
// (GetLastError tells which; an empty text also gives 0 on some APIs).
template <typename Call>
std::optional<std::wstring> fill_string(Call call, std::size_t initial = 256) {
    enum class Fill { done, more_data, failed };
    std::wstring buffer(std::max<std::size_t>(initial, 1), L'\0');
    DWORD length = 0;
    // The text may grow between two calls (another thread changing it): the
    // helper then retries with the new length.
    const Fill status = call_with_growing_buffer(buffer, length, Fill::more_data, [&](wchar_t* data, DWORD* size) {
        const unsigned long n = call(data, static_cast<unsigned long>(*size));
        if (n == 0) return Fill::failed;
        const bool fits = n < *size;
        *size = static_cast<DWORD>(n);
        return fits ? Fill::done : Fill::more_data;
    });
    if (status != Fill::done) return std::nullopt;
    buffer.resize(length);
    return buffer;
}

}  // namespace velmora::os::win
