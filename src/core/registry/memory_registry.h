#pragma once

// A registry held in memory: what tests build their machines from, and what a
// host without a Windows registry uses (empty).
//
// It behaves like the Windows registry where the program relies on it:
// - key and value names compare without regard to (ASCII) case and keep the
//   case they were created with;
// - subkeys enumerate in name order (compared in upper case, as Windows sorts
//   them), values in the order they were first set;
// - the 32-bit view is redirected where Windows redirects the program's keys:
//   HKLM\SOFTWARE\<rest> seen in the 32-bit view is HKLM\SOFTWARE\WOW6432Node\<rest>
//   seen in the 64-bit view (a path that already goes through WOW6432Node is
//   left alone). Every other key is shared by both views, as HKCU\Software is;
// - the process's own view is the 64-bit view unless the constructor says otherwise;
// - an open key whose key was deleted answers key_deleted; a key with subkeys
//   cannot be deleted (access_denied).
// All operations are safe to call from several threads.
//
// Fixture format (load_json): one JSON object whose members are sections named
// after a hive, "HKLM", "HKCU", "HKCR" or "HKU", optionally followed by ":64" or
// ":32" to write the paths as that view sees them (without a suffix: the own
// view). Each section maps key paths (backslash-separated, relative to the
// hive; JSON strings need "\\") to an object of values; an empty object just
// creates the key, and every parent key is created too. The member "" is the
// default (unnamed) value. A value is written as:
//   "text"                     REG_SZ
//   123                        REG_DWORD (0 to 4294967295)
//   ["a", "b"]                 REG_MULTI_SZ
//   {"sz": "text"}             REG_SZ
//   {"expand_sz": "%TEMP%"}    REG_EXPAND_SZ
//   {"multi_sz": ["a", "b"]}   REG_MULTI_SZ
//   {"dword": 1}               REG_DWORD
//   {"qword": 8589934592}      REG_QWORD
//   {"binary": [1, 2, 255]}    REG_BINARY
//   {"type": 5, "bytes": [..]} any other type number, raw bytes
// Example:
//   {
//     "HKLM": {"SOFTWARE\\Microsoft\\DirectX": {"Version": "4.09.00.0904"}},
//     "HKLM:32": {"SOFTWARE\\Microsoft\\VisualStudio\\9.0\\VC\\Runtimes\\x86": {"Installed": 1}}
//   }

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/path_fwd.h"
#include "core/registry/registry.h"

namespace velmora {

class MemoryRegistry : public Registry {
public:
    explicit MemoryRegistry(RegistryView own_view = RegistryView::view_64);
    ~MemoryRegistry() override;

    RegResult<std::unique_ptr<RegistryKey>> open_key(RegistryHive hive, std::string_view path, RegistryView view,
                                                      RegistryAccess access = RegistryAccess::read) override;
    RegResult<std::unique_ptr<RegistryKey>> create_key(RegistryHive hive, std::string_view path,
                                                        RegistryView view) override;
    RegStatus delete_key(RegistryHive hive, std::string_view path, RegistryView view) override;

    // Adds the fixture's keys and values to what is there. Returns what is wrong
    // with the text, or nothing when it was loaded whole (a faulty fixture may
    // have been loaded in part).
    std::optional<std::string> load_json(std::string_view text);
    std::optional<std::string> load_json_file(const std::filesystem::path& path);

    // Writes one value, creating the key; for building machines in tests.
    void set(RegistryHive hive, std::string_view path, std::string_view name, const RegistryValue& value,
             RegistryView view = RegistryView::own);
    // Makes the key (created when missing) refuse to open with access_denied,
    // as a key with a restrictive security descriptor does. Its name still
    // shows in its parent's enumeration.
    void deny(RegistryHive hive, std::string_view path, RegistryView view = RegistryView::own);

    struct State;

private:
    std::shared_ptr<State> state;
};

}  // namespace velmora
