// The Windows registry through advapi32. Texts cross the boundary as UTF-8 on
// our side and UTF-16 on the API side; every HKEY is owned by win::RegistryKey.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "os/registry_factory.h"
#include "os/win/growing_buffer.h"
#include "os/win/text.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace {

using UniqueHkey = win::RegistryKey;

using win::narrow;
using win::widen;

// Turns an LSTATUS into a RegistryErrc while keeping the raw status as the error's number; any
// status not listed, such as ERROR_MORE_DATA, becomes other.
RegistryError error_from(LSTATUS status) {
    RegistryErrc code = RegistryErrc::other;
    switch (status) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            code = RegistryErrc::not_found;
            break;
        case ERROR_ACCESS_DENIED:
            code = RegistryErrc::access_denied;
            break;
        case ERROR_NO_MORE_ITEMS:
            code = RegistryErrc::no_more_items;
            break;
        case ERROR_KEY_DELETED:
            code = RegistryErrc::key_deleted;
            break;
        case ERROR_INVALID_PARAMETER:
        case ERROR_BAD_PATHNAME:
            code = RegistryErrc::invalid_argument;
            break;
        default:
            break;
    }
    return {code, static_cast<long>(status)};
}

HKEY root_of(RegistryHive hive) {
    switch (hive) {
        case RegistryHive::local_machine:
            return HKEY_LOCAL_MACHINE;
        case RegistryHive::current_user:
            return HKEY_CURRENT_USER;
        case RegistryHive::classes_root:
            return HKEY_CLASSES_ROOT;
        case RegistryHive::users:
            return HKEY_USERS;
    }
    // Reached only for a hive outside the four cases, which then falls back to the current user's
    // root.
    return HKEY_CURRENT_USER;
}

// A value's data through the grow-and-retry helper (the value may grow between
// two calls). `call(data, &size)` receives the buffer and its size in bytes; the
// first buffer is not empty, since a null one makes RegQueryValueExW answer
// ERROR_SUCCESS with the size alone.
template <typename Call>
LSTATUS with_growing_buffer(std::vector<BYTE>& buffer, Call call) {
    if (buffer.empty()) buffer.resize(256);
    DWORD size = 0;
    const LSTATUS status = win::call_with_growing_buffer(buffer, size, static_cast<LSTATUS>(ERROR_MORE_DATA), call);
    // Trims the buffer to the byte count the last successful call reported, so decode sees only
    // the value's data and not the unused room of a larger buffer.
    if (status == ERROR_SUCCESS) buffer.resize(size);
    return status;
}

RegistryValue decode(DWORD type, const std::vector<BYTE>& data) {
    return decode_registry_value(type, data.data(), data.size());
}

// Builds the raw bytes RegSetValueExW expects for each RegistryType.
std::vector<BYTE> encode(const RegistryValue& value) {
    std::vector<BYTE> data;
    auto append_wide = [&](const std::string& text) {
        const std::wstring wide = widen(text);
        const auto* bytes = reinterpret_cast<const BYTE*>(wide.c_str());
        // Copies the terminating null too: "ab" widens to 2 wchar_t, so (2 + 1) * sizeof(wchar_t)
        // bytes are appended, 6 where wchar_t is 2 bytes.
        data.insert(data.end(), bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
    };
    auto append_number = [&](std::uint64_t number, std::size_t width) {
        // Little-endian, lowest byte first: 0x01020304 with width 4 gives 04 03 02 01; wider
        // numbers lose their high bytes.
        for (std::size_t i = 0; i < width; ++i) data.push_back(static_cast<BYTE>(number >> (8 * i)));
    };
    switch (value.type) {
        case RegistryType::string:
        case RegistryType::expand_string:
            append_wide(value.text);
            break;
        case RegistryType::multi_string:
            // Each item keeps its own null and a final empty string closes the list: {"a", "b"}
            // becomes a\0b\0\0, and an empty list becomes \0\0.
            for (const std::string& item : value.strings) append_wide(item);
            if (value.strings.empty()) append_wide("");
            append_wide("");
            break;
        case RegistryType::dword:
            append_number(value.number, 4);
            break;
        case RegistryType::qword:
            append_number(value.number, 8);
            break;
        default:
            // Binary and any other type are stored as the given bytes unchanged.
            data.assign(value.bytes.begin(), value.bytes.end());
            break;
    }
    return data;
}

class WinKey : public RegistryKey {
public:
    explicit WinKey(UniqueHkey key) : key(std::move(key)) {}

    RegResult<RegistryKeyInfo> info() const override {
        DWORD subkeys = 0;
        DWORD values = 0;
        // Only the subkey and value counts are asked for; every other out-parameter is null.
        const LSTATUS status = ::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                                                  &values, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) return error_from(status);
        return RegistryKeyInfo{subkeys, values};
    }

    RegResult<std::string> subkey_name(std::uint32_t index) const override {
        // Key names are at most 255 characters.
        wchar_t name[256];
        DWORD length = static_cast<DWORD>(std::size(name));
        const LSTATUS status = ::RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) return error_from(status);
        // On success length holds the characters written without the null.
        return narrow(std::wstring_view(name, length));
    }

    RegResult<NamedRegistryValue> value_at(std::uint32_t index) const override {
        // Value names are at most 16383 characters, so only the data can be too long.
        std::wstring name(16384, L'\0');
        DWORD name_length = 0;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        const LSTATUS status = with_growing_buffer(data, [&](BYTE* buffer, DWORD* size) {
            // Reset before every try because RegEnumValueW overwrites name_length with the length
            // it wrote; a retry after ERROR_MORE_DATA would otherwise offer a shortened name
            // buffer.
            name_length = static_cast<DWORD>(name.size());
            return ::RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr, &type, buffer, size);
        });
        if (status != ERROR_SUCCESS) return error_from(status);
        name.resize(name_length);
        // The name is trimmed to its written length before narrowing, so the spare capacity is
        // dropped.
        return NamedRegistryValue{narrow(name), decode(type, data)};
    }

    RegResult<RegistryValue> value(std::string_view name) const override {
        const std::wstring wide = widen(name);
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        const LSTATUS status = with_growing_buffer(data, [&](BYTE* buffer, DWORD* size) {
            return ::RegQueryValueExW(key.get(), wide.c_str(), nullptr, &type, buffer, size);
        });
        if (status != ERROR_SUCCESS) return error_from(status);
        return decode(type, data);
    }

    RegStatus set_value(std::string_view name, const RegistryValue& value) override {
        const std::vector<BYTE> data = encode(value);
        // The type is passed by cast, so RegistryType's values must match the REG_ type codes of
        // the data encode builds.
        const LSTATUS status = ::RegSetValueExW(key.get(), widen(name).c_str(), 0, static_cast<DWORD>(value.type),
                                                data.data(), static_cast<DWORD>(data.size()));
        if (status != ERROR_SUCCESS) return error_from(status);
        return {};
    }

    RegStatus delete_value(std::string_view name) override {
        const LSTATUS status = ::RegDeleteValueW(key.get(), widen(name).c_str());
        if (status != ERROR_SUCCESS) return error_from(status);
        return {};
    }

private:
    UniqueHkey key;
};

class WinRegistry : public Registry {
public:
    // Read access is always asked for; read_write adds KEY_WRITE, and the view's flag is ORed into
    // the same access mask.
    RegResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path, RegistryView view,
                                                     RegistryAccess access) override {
        REGSAM sam = KEY_READ | registry_view_flag(view);
        if (access == RegistryAccess::read_write) sam |= KEY_WRITE;
        UniqueHkey key;
        // The key is written into the owning handle through put(), so it is closed with the WinKey
        // even when the caller drops it early.
        const LSTATUS status = ::RegOpenKeyExW(root_of(hive), widen(path).c_str(), 0, sam, key.put());
        if (status != ERROR_SUCCESS) return error_from(status);
        return std::unique_ptr<RegistryKey>(std::make_unique<WinKey>(std::move(key)));
    }

    RegResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                       RegistryView view) override {
        // Opens the key if it exists or creates it, with the missing keys on the path, always with
        // read and write access; REG_OPTION_NON_VOLATILE keeps it across restarts.
        const REGSAM sam = KEY_READ | KEY_WRITE | registry_view_flag(view);
        UniqueHkey key;
        const LSTATUS status = ::RegCreateKeyExW(root_of(hive), widen(path).c_str(), 0, nullptr,
                                                 REG_OPTION_NON_VOLATILE, sam, nullptr, key.put(), nullptr);
        if (status != ERROR_SUCCESS) return error_from(status);
        return std::unique_ptr<RegistryKey>(std::make_unique<WinKey>(std::move(key)));
    }

    RegStatus delete_key(RegistryHive hive, std::string_view path, RegistryView view) override {
        // An empty path would name the root itself.
        if (path.find_first_not_of('\\') == std::string_view::npos) {
            return RegistryError{RegistryErrc::invalid_argument, 0};
        }
        const LSTATUS status =
            ::RegDeleteKeyExW(root_of(hive), widen(path).c_str(), static_cast<REGSAM>(registry_view_flag(view)), 0);
        if (status != ERROR_SUCCESS) return error_from(status);
        return {};
    }
};

}  // namespace

// Each call returns a new WinRegistry; it holds no state, and every key it opens owns its own
// handle.
std::unique_ptr<Registry> make_system_registry() {
    return std::make_unique<WinRegistry>();
}

}  // namespace velmora::os
