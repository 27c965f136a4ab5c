/*
 * Converts registry views, hive names and error codes to their numbers and texts, builds
 * RegistryValue objects by type, and decodes values from their stored bytes. The enumeration
 * helpers walk an open RegistryKey by index from 0 and stop at the first error of any kind.
 * read_registry_value opens a key for reading, takes one value, and lets the key close when the
 * pointer goes out of scope. decode_registry_value turns UTF-16LE text into UTF-8 through
 * utf16le_units and utf8_encode, and little-endian bytes into numbers through little_endian.
 */
#include "core/registry/registry.h"

#include <algorithm>

#include "core/app/case_folding.h"

namespace velmora {

// `own` and any value outside the enum give 0, which means an open with no view flag, in the
// process's own view.
std::uint32_t registry_view_flag(RegistryView view) {
    switch (view) {
        case RegistryView::view_64:
            return 0x0100;
        case RegistryView::view_32:
            return 0x0200;
        case RegistryView::own:
            break;
    }
    return 0;
}

// Only the exact numbers match, so a combined 0x0300 gives `own` rather than either view.
RegistryView registry_view_from_flag(std::uint32_t flag) {
    if (flag == 0x0100) return RegistryView::view_64;
    if (flag == 0x0200) return RegistryView::view_32;
    return RegistryView::own;
}

const char* registry_hive_name(RegistryHive hive) {
    switch (hive) {
        case RegistryHive::local_machine:
            return "HKLM";
        case RegistryHive::current_user:
            return "HKCU";
        case RegistryHive::classes_root:
            return "HKCR";
        case RegistryHive::users:
            return "HKU";
    }
    return "";
}

// The comparison is exact and case-sensitive, so "hklm" or "HKEY_LOCAL_MACHINE" give nullopt.
std::optional<RegistryHive> registry_hive_from_name(std::string_view name) {
    for (RegistryHive hive :
         {RegistryHive::local_machine, RegistryHive::current_user, RegistryHive::classes_root, RegistryHive::users}) {
        if (name == registry_hive_name(hive)) return hive;
    }
    return std::nullopt;
}

RegistryValue RegistryValue::dword(std::uint32_t value) {
    RegistryValue v;
    v.type = RegistryType::dword;
    v.number = value;
    return v;
}

RegistryValue RegistryValue::qword(std::uint64_t value) {
    RegistryValue v;
    v.type = RegistryType::qword;
    v.number = value;
    return v;
}

RegistryValue RegistryValue::string(std::string value) {
    RegistryValue v;
    v.type = RegistryType::string;
    v.text = std::move(value);
    return v;
}

RegistryValue RegistryValue::expand_string(std::string value) {
    RegistryValue v;
    v.type = RegistryType::expand_string;
    v.text = std::move(value);
    return v;
}

RegistryValue RegistryValue::multi_string(std::vector<std::string> values) {
    RegistryValue v;
    v.type = RegistryType::multi_string;
    v.strings = std::move(values);
    return v;
}

// Type 3 is REG_BINARY, so the payload goes in `bytes` as it does for any raw type.
RegistryValue RegistryValue::binary(std::vector<std::uint8_t> data) {
    return raw(3, std::move(data));
}

// The number is cast without checking, so a type outside the enum, such as 5, keeps its number and
// its bytes.
RegistryValue RegistryValue::raw(std::uint32_t type, std::vector<std::uint8_t> data) {
    RegistryValue v;
    v.type = static_cast<RegistryType>(type);
    v.bytes = std::move(data);
    return v;
}

// A value of any other type gives nullopt even when its bytes hold data.
std::optional<std::uint64_t> RegistryValue::as_number() const {
    if (!is_number()) return std::nullopt;
    return number;
}

std::optional<std::string> RegistryValue::as_text() const {
    if (!is_text()) return std::nullopt;
    return text;
}

std::string registry_error_text(const RegistryError& error) {
    std::string text;
    switch (error.code) {
        case RegistryErrc::not_found:
            text = "not found";
            break;
        case RegistryErrc::access_denied:
            text = "access denied";
            break;
        case RegistryErrc::no_more_items:
            text = "no more items";
            break;
        case RegistryErrc::key_deleted:
            text = "key deleted";
            break;
        case RegistryErrc::invalid_argument:
            text = "invalid argument";
            break;
        case RegistryErrc::other:
            text = "registry error";
            break;
    }
    // The native number is added only when it is non-zero, e.g. {access_denied, 5} gives "access
    // denied (5)".
    if (error.native != 0) text += " (" + std::to_string(error.native) + ")";
    return text;
}

RegResult<RegistryValue> read_registry_value(Registry& registry, RegistryHive hive, std::string_view path,
                                             std::string_view name, RegistryView view) {
    // The key is opened with the default read access, and an open error is passed on unchanged.
    auto key = registry.open_key(hive, path, view);
    if (!key) return key.error();
    return (*key)->value(name);
}

std::vector<std::string> registry_subkey_names(const RegistryKey& key) {
    std::vector<std::string> names;
    // Any error ends the loop, not only no_more_items, so a key deleted mid-walk yields the names
    // gathered so far and the error itself is lost.
    for (std::uint32_t index = 0;; ++index) {
        auto name = key.subkey_name(index);
        if (!name) break;
        names.push_back(std::move(*name));
    }
    return names;
}

std::vector<NamedRegistryValue> registry_values(const RegistryKey& key) {
    std::vector<NamedRegistryValue> values;
    // As with subkeys, the first failing index ends the list silently.
    for (std::uint32_t index = 0;; ++index) {
        auto value = key.value_at(index);
        if (!value) break;
        values.push_back(std::move(*value));
    }
    return values;
}

namespace {

// The code points of UTF-16LE units, surrogates paired; a surrogate that pairs
// with nothing is U+FFFD, as the system's own conversion makes it.
std::u32string utf16le_units(const std::uint8_t* data, std::size_t size) {
    std::u32string points;
    // Integer division drops an odd last byte.
    const std::size_t units = size / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t unit = static_cast<char32_t>(data[2 * i] | (data[2 * i + 1] << 8));
        // The check i + 1 < units keeps a high surrogate in the last unit from reading past the
        // data.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char32_t next = static_cast<char32_t>(data[2 * i + 2] | (data[2 * i + 3] << 8));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                // E.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                points.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        // Reached by an unpaired high surrogate or any low surrogate on its own; both become
        // U+FFFD.
        points.push_back(unit >= 0xD800 && unit <= 0xDFFF ? U'\uFFFD' : unit);
    }
    return points;
}

std::uint64_t little_endian(const std::uint8_t* data, std::size_t size, std::size_t width) {
    std::uint64_t number = 0;
    // Reads at most `width` bytes and zero-extends short data: bytes {0x01, 0x02} with width 4
    // give 0x0201, and bytes past the width are ignored.
    for (std::size_t i = 0; i < std::min(size, width); ++i) number |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    return number;
}

}  // namespace

RegistryValue decode_registry_value(std::uint32_t type, const std::uint8_t* data, std::size_t size) {
    switch (static_cast<RegistryType>(type)) {
        case RegistryType::string:
        case RegistryType::expand_string: {
            // The stored text may or may not carry its terminating null.
            std::u32string points = utf16le_units(data, size);
            // find gives npos when there is no null, and the min then keeps the whole text; "ab\0"
            // becomes "ab".
            points.resize(std::min(points.size(), points.find(U'\0')));
            std::string text = utf8_encode(points);
            // The type number chooses the constructor, so REG_SZ and REG_EXPAND_SZ keep their
            // distinct types after decoding.
            return type == static_cast<std::uint32_t>(RegistryType::string)
                       ? RegistryValue::string(std::move(text))
                       : RegistryValue::expand_string(std::move(text));
        }
        case RegistryType::multi_string: {
            // Texts each ended by a null, the list ended by an empty text.
            const std::u32string points = utf16le_units(data, size);
            std::vector<std::string> items;
            std::size_t start = 0;
            while (start < points.size()) {
                std::size_t end = points.find(U'\0', start);
                // A last text without its null is still taken, up to the end of the data.
                if (end == std::u32string::npos) end = points.size();
                // An empty text ends the list, so "a\0\0b\0\0" gives only ["a"].
                if (end == start) break;
                items.push_back(utf8_encode(std::u32string_view(points).substr(start, end - start)));
                start = end + 1;
            }
            return RegistryValue::multi_string(std::move(items));
        }
        case RegistryType::dword:
            // little_endian reads no more than 4 bytes here, so the cast loses nothing.
            return RegistryValue::dword(static_cast<std::uint32_t>(little_endian(data, size, 4)));
        case RegistryType::qword:
            return RegistryValue::qword(little_endian(data, size, 8));
        default:
            // REG_BINARY, type 0 and every unknown type keep a copy of their bytes as they are.
            return RegistryValue::raw(type, std::vector<std::uint8_t>(data, data + size));
    }
}

}  // namespace velmora
