#pragma once

// The Windows registry as the core sees it: plain C++ types only, UTF-8 text.
// Implementations: the real one (src/os/registry_win.cpp) and MemoryRegistry
// (memory_registry.h), which tests and non-Windows hosts use.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/result.h"

namespace velmora {

// The predefined root keys.
enum class RegistryHive {
    local_machine,  // HKEY_LOCAL_MACHINE
    current_user,   // HKEY_CURRENT_USER
    classes_root,   // HKEY_CLASSES_ROOT
    users,          // HKEY_USERS
};

// Which registry view a key is opened in. `own` is the view of the running
// process (the 64-bit view for the 64-bit program); the two others are the
// KEY_WOW64_64KEY and KEY_WOW64_32KEY flags.
enum class RegistryView { own, view_64, view_32 };

// The access flag of a view: 0x0100 (KEY_WOW64_64KEY), 0x0200 (KEY_WOW64_32KEY) or 0.
std::uint32_t registry_view_flag(RegistryView view);
// The reverse; any other number gives `own`.
RegistryView registry_view_from_flag(std::uint32_t flag);
// "HKLM", "HKCU", "HKCR", "HKU".
const char* registry_hive_name(RegistryHive hive);
std::optional<RegistryHive> registry_hive_from_name(std::string_view name);

// Value types, numbered as Windows numbers them (REG_SZ = 1, ...). Other numbers
// (REG_DWORD_BIG_ENDIAN, REG_LINK, resource lists...) are kept as raw bytes.
enum class RegistryType : std::uint32_t {
    none = 0,
    string = 1,         // REG_SZ
    expand_string = 2,  // REG_EXPAND_SZ
    binary = 3,         // REG_BINARY
    dword = 4,          // REG_DWORD
    multi_string = 7,   // REG_MULTI_SZ
    qword = 11,         // REG_QWORD
};

// One value with its type. Exactly one payload field is meaningful, by type:
// `number` for dword and qword, `text` for string and expand_string, `strings`
// for multi_string, `bytes` for binary and every other type.
struct RegistryValue {
    RegistryType type = RegistryType::none;
    std::uint64_t number = 0;
    std::string text;
    std::vector<std::string> strings;
    std::vector<std::uint8_t> bytes;

    static RegistryValue dword(std::uint32_t value);
    static RegistryValue qword(std::uint64_t value);
    static RegistryValue string(std::string value);
    static RegistryValue expand_string(std::string value);
    static RegistryValue multi_string(std::vector<std::string> values);
    static RegistryValue binary(std::vector<std::uint8_t> data);
    // Raw bytes under any type number.
    static RegistryValue raw(std::uint32_t type, std::vector<std::uint8_t> data);

    bool is_number() const { return type == RegistryType::dword || type == RegistryType::qword; }
    bool is_text() const { return type == RegistryType::string || type == RegistryType::expand_string; }
    // The number of a dword or qword value.
    std::optional<std::uint64_t> as_number() const;
    // The text of a string or expandable string value.
    std::optional<std::string> as_text() const;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// A value with its name, as enumeration gives it. The unnamed (default) value has an empty name.
struct NamedRegistryValue {
    std::string name;
    RegistryValue value;
};

enum class RegistryErrc {
    not_found,       // no such key or value
    access_denied,   // also: deleting a key that still has subkeys
    no_more_items,   // enumeration index past the end
    key_deleted,     // the open key was deleted meanwhile
    invalid_argument,
    other,
};

struct RegistryError {
    RegistryErrc code = RegistryErrc::other;
    // The platform's own error number when there is one (a Win32 error code), else 0.
    long native = 0;

    friend bool operator==(const RegistryError&, const RegistryError&) = default;
};

// A short English description for messages ("not found", "access denied", ...).
std::string registry_error_text(const RegistryError& error);

// A value or the error that prevented it; RegStatus for calls without a value.
template <class T>
using RegResult = Result<T, RegistryError>;
using RegStatus = RegResult<void>;

struct RegistryKeyInfo {
    std::uint32_t subkey_count = 0;
    std::uint32_t value_count = 0;
};

// An open key. Closing is the destructor's job.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    // Subkey and value counts (RegQueryInfoKey).
    virtual RegResult<RegistryKeyInfo> info() const = 0;
    // The subkey name at `index` (RegEnumKeyEx); no_more_items past the end.
    virtual RegResult<std::string> subkey_name(std::uint32_t index) const = 0;
    // The value at `index` with its name (RegEnumValue); no_more_items past the end.
    virtual RegResult<NamedRegistryValue> value_at(std::uint32_t index) const = 0;
    // One named value; "" is the default value.
    virtual RegResult<RegistryValue> value(std::string_view name) const = 0;
    // Writes need a key opened for writing (create_key or RegistryAccess::read_write).
    virtual RegStatus set_value(std::string_view name, const RegistryValue& value) = 0;
    virtual RegStatus delete_value(std::string_view name) = 0;
};

enum class RegistryAccess { read, read_write };

class Registry {
public:
    virtual ~Registry() = default;
    // Opens an existing key. Paths are relative to the hive, parts separated by
    // backslashes; names compare without regard to case.
    virtual RegResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path,
                                                              RegistryView view,
                                                              RegistryAccess access = RegistryAccess::read) = 0;
    // Opens the key for reading and writing, creating it and any missing parent.
    virtual RegResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                                RegistryView view) = 0;
    // Deletes one key that has no subkeys (RegDeleteKeyEx); a key with subkeys
    // gives access_denied and stays.
    virtual RegStatus delete_key(RegistryHive hive, std::string_view path, RegistryView view) = 0;
};

// Opens the key for reading and reads one value.
RegResult<RegistryValue> read_registry_value(Registry& registry, RegistryHive hive, std::string_view path,
                                             std::string_view name, RegistryView view);

// Every subkey name of an open key, by index from 0 until enumeration stops.
std::vector<std::string> registry_subkey_names(const RegistryKey& key);
// Every value of an open key, by index from 0 until enumeration stops.
std::vector<NamedRegistryValue> registry_values(const RegistryKey& key);

// A value from its stored form, as the system returns it: UTF-16LE texts (read
// up to the first null; a lone surrogate becomes U+FFFD; an odd last byte is
// ignored), lists of null-ended texts closed by an empty one, little-endian
// numbers (short data is zero-extended), and raw bytes for every other type.
RegistryValue decode_registry_value(std::uint32_t type, const std::uint8_t* data, std::size_t size);

}  // namespace velmora
