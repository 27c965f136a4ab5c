#pragma once

// Helpers of the Windows suites: files beside the test program, and making
// junctions where the file system allows it.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "os/win/unique_handle.h"

namespace velmora::testing {

// A file built next to the running test program.
inline std::filesystem::path beside_test_program(const wchar_t* name) {
    wchar_t self[MAX_PATH * 4];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / name;
}

// Makes `link` a junction (mount-point reparse point) to the folder `target`;
// false where the file system or Wine cannot.
inline bool make_junction(const std::filesystem::path& link, const std::filesystem::path& target) {
    if (!::CreateDirectoryW(link.c_str(), nullptr)) return false;
    os::win::Handle handle(::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) return false;
    const std::wstring substitute = L"\\??\\" + std::filesystem::absolute(target).wstring();
    const std::wstring print = std::filesystem::absolute(target).wstring();
    // REPARSE_DATA_BUFFER's mount-point form (ntifs.h, not in the user headers).
    const WORD sub_bytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
    const WORD print_bytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
    const WORD path_bytes = static_cast<WORD>(sub_bytes + sizeof(wchar_t) + print_bytes + sizeof(wchar_t));
    std::vector<unsigned char> buffer(8 + 8 + path_bytes, 0);
    auto put16 = [&](std::size_t at, WORD v) { std::memcpy(&buffer[at], &v, 2); };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(&buffer[0], &tag, 4);
    put16(4, static_cast<WORD>(8 + path_bytes));
    put16(8, 0);
    put16(10, sub_bytes);
    put16(12, static_cast<WORD>(sub_bytes + sizeof(wchar_t)));
    put16(14, print_bytes);
    std::memcpy(&buffer[16], substitute.c_str(), sub_bytes);
    std::memcpy(&buffer[16 + sub_bytes + sizeof(wchar_t)], print.c_str(), print_bytes);
    DWORD returned = 0;
    return ::DeviceIoControl(handle.get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                             nullptr, 0, &returned, nullptr) != FALSE;
}

}  // namespace velmora::testing
