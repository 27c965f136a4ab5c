// The cleanup's file calls on Windows. FindFirstFileExW gives each entry's own
// attributes, reparse point included, and GetFileAttributesExW and DeleteFileW
// act on the entry itself: a junction, a symbolic link or a cloud placeholder
// is seen as such and never entered.
#include <windows.h>

#include <string>

#include "os/file_access_factory.h"
#include "os/linked.h"
#include "os/win/text.h"

namespace velmora::os {

namespace {

using tools::EntryInfo;
using tools::EntryKind;
using tools::FolderEntry;

// FILETIME counts 100 ns steps since 1601.
constexpr long long EPOCH_DIFFERENCE_100NS = 116444736000000000LL;

std::int64_t filetime_ns(const FILETIME& time) {
    const long long ticks =
        static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - EPOCH_DIFFERENCE_100NS) * 100;
}

EntryInfo entry_info(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& written) {
    EntryInfo info;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        info.kind = EntryKind::linked;
    else if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        info.kind = EntryKind::folder;
    else if (attributes & FILE_ATTRIBUTE_DEVICE)
        info.kind = EntryKind::other;
    else
        info.kind = EntryKind::file;
    info.size = (static_cast<std::uint64_t>(size_high) << 32) | size_low;
    info.mtime_ns = filetime_ns(written);
    return info;
}

Error last_error() {
    const DWORD code = ::GetLastError();
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    return Error{missing ? ErrorKind::not_found : ErrorKind::os_error, win::error_text(code)};
}

struct FindCloser {
    HANDLE handle;
    ~FindCloser() {
        if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
    }
};

class WindowsFileAccess : public tools::FileAccess {
public:
    tools::CleanupPlatform platform() const override { return tools::CleanupPlatform::windows; }

    bool linked(const std::filesystem::path& path) const override { return os::linked(path); }

    Result<std::vector<FolderEntry>> list(const std::filesystem::path& folder) const override {
        // FindFirstFileExW would list a junction's target: the folder is refused first.
        const DWORD own = ::GetFileAttributesW(folder.c_str());
        if (own == INVALID_FILE_ATTRIBUTES) return last_error();
        if (own & FILE_ATTRIBUTE_REPARSE_POINT)
            return Error{ErrorKind::os_error, win::error_text(ERROR_CANT_ACCESS_FILE)};
        if (!(own & FILE_ATTRIBUTE_DIRECTORY)) return Error{ErrorKind::os_error, win::error_text(ERROR_DIRECTORY)};
        std::wstring pattern = folder.wstring();
        if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
        pattern += L'*';
        WIN32_FIND_DATAW data{};
        FindCloser find{::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH)};
        std::vector<FolderEntry> entries;
        if (find.handle == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND) return entries;  // nothing at all, not even "."
            return last_error();
        }
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            entries.push_back({std::filesystem::path(name), entry_info(data.dwFileAttributes, data.nFileSizeHigh,
                                                                       data.nFileSizeLow, data.ftLastWriteTime)});
        } while (::FindNextFileW(find.handle, &data));
        if (::GetLastError() != ERROR_NO_MORE_FILES) return last_error();
        return entries;
    }

    Result<EntryInfo> stat(const std::filesystem::path& path) const override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return last_error();
        return entry_info(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, data.ftLastWriteTime);
    }

    Result<void> remove_file(const std::filesystem::path& path) override {
        // DeleteFileW removes a link itself, never its target, and refuses
        // folders; a file open without FILE_SHARE_DELETE fails with the
        // sharing-violation message.
        if (!::DeleteFileW(path.c_str())) return last_error();
        return {};
    }
};

}  // namespace

std::unique_ptr<tools::FileAccess> make_file_access() {
    return std::make_unique<WindowsFileAccess>();
}

}  // namespace velmora::os
