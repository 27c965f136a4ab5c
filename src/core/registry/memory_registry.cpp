/*
 * Emulates the Windows registry in memory: a tree of keys per hive, each key with sorted subkeys
 * and named values. It follows the real rules closely enough for code under test: case-insensitive
 * names, 32-bit view redirection under HKLM\SOFTWARE, access denial, and refusal to delete a key
 * with subkeys. MemoryRegistry and every MemoryKey it hands out share one State through a
 * shared_ptr, and every access locks its mutex. An open key holds its path and its node's id, and
 * resolves both again on each call, so a deletion behind its back shows up as key_deleted.
 * Contents are seeded with set, deny or a JSON fixture through load_json.
 */
#include "core/registry/memory_registry.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

// Only ASCII letters are folded; other bytes compare as they are.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    }
    return true;
}

// Windows sorts subkeys by their upper-cased names.
struct UpperLess {
    using is_transparent = void;
    // Compares byte by byte after ASCII upper-casing, as unsigned values, and a proper prefix
    // sorts first: "Run" < "run_once". Because the map orders by this, "Foo" and "FOO" are one
    // key, and the spelling stored is the one created first.
    bool operator()(std::string_view a, std::string_view b) const {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const auto ca = static_cast<unsigned char>(upper_ascii(a[i]));
            const auto cb = static_cast<unsigned char>(upper_ascii(b[i]));
            if (ca != cb) return ca < cb;
        }
        return a.size() < b.size();
    }
};

struct Node {
    // Hive roots keep 0. Every created key gets a fresh number from next_id that is never reused,
    // which lets an open key tell a recreated key from the one it opened.
    std::uint64_t id = 0;
    // Set by deny(). Opening, creating or deleting this exact key then fails with access_denied.
    bool denied = false;
    std::map<std::string, std::unique_ptr<Node>, UpperLess> subkeys;
    // Values keep insertion order, which is the order value_at enumerates them in.
    std::vector<NamedRegistryValue> values;
};

using Parts = std::vector<std::string>;

// Splits on backslashes and drops empty pieces, so a doubled or trailing backslash adds nothing.
// An empty path gives no parts, meaning the hive root.
Parts split_path(std::string_view path) {
    Parts parts;
    std::size_t start = 0;
    // Using <= lets the last piece after the final backslash be taken; start then passes the size
    // and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The enum value indexes State::hives, so each hive must map to 0..3.
std::size_t hive_index(RegistryHive hive) { return static_cast<std::size_t>(hive); }

constexpr RegistryError NOT_FOUND{RegistryErrc::not_found, 0};
constexpr RegistryError DENIED{RegistryErrc::access_denied, 0};
constexpr RegistryError DELETED{RegistryErrc::key_deleted, 0};
constexpr RegistryError NO_MORE{RegistryErrc::no_more_items, 0};

}  // namespace

struct MemoryRegistry::State {
    // Guards every member; the registry and each open key lock it around every read and write.
    std::mutex mutex;
    // Answers RegistryView::own. The constructor ensures it is never own itself.
    RegistryView own_view = RegistryView::view_64;
    std::uint64_t next_id = 1;
    std::array<Node, 4> hives;

    // The path as stored: the 32-bit view of HKLM\SOFTWARE lives under WOW6432Node.
    Parts physical(RegistryHive hive, std::string_view path, RegistryView view) const {
        Parts parts = split_path(path);
        const RegistryView effective = view == RegistryView::own ? own_view : view;
        // Only HKLM\SOFTWARE in the 32-bit view is redirected: SOFTWARE\Vendor becomes
        // SOFTWARE\WOW6432Node\Vendor. A path that already names WOW6432Node is left alone, and
        // other hives and the 64-bit view are unchanged.
        if (effective == RegistryView::view_32 && hive == RegistryHive::local_machine && !parts.empty() &&
            iequals(parts[0], "SOFTWARE") && !(parts.size() > 1 && iequals(parts[1], "WOW6432Node"))) {
            parts.insert(parts.begin() + 1, "WOW6432Node");
        }
        return parts;
    }

    // Returns null as soon as one part is missing. Each part is looked up case-insensitively
    // through UpperLess.
    Node* find(RegistryHive hive, const Parts& parts) {
        Node* node = &hives[hive_index(hive)];
        for (const std::string& part : parts) {
            auto child = node->subkeys.find(part);
            if (child == node->subkeys.end()) return nullptr;
            node = child->second.get();
        }
        return node;
    }

    // Creates each missing key on the way with a fresh id and never fails. Existing keys, denied
    // or not, are walked through as they are.
    Node* make(RegistryHive hive, const Parts& parts) {
        Node* node = &hives[hive_index(hive)];
        for (const std::string& part : parts) {
            auto child = node->subkeys.find(part);
            if (child == node->subkeys.end()) {
                auto fresh = std::make_unique<Node>();
                fresh->id = next_id++;
                child = node->subkeys.emplace(part, std::move(fresh)).first;
            }
            node = child->second.get();
        }
        return node;
    }

    // Linear, case-insensitive search that returns the first match.
    static NamedRegistryValue* find_value(Node& node, std::string_view name) {
        for (auto& value : node.values) {
            if (iequals(value.name, name)) return &value;
        }
        return nullptr;
    }

    // A replaced value keeps its position and its first spelling; a new name goes to the end.
    static void put_value(Node& node, std::string_view name, const RegistryValue& value) {
        if (NamedRegistryValue* existing = find_value(node, name)) {
            existing->value = value;
        } else {
            node.values.push_back({std::string(name), value});
        }
    }
};

namespace {

// An open key remembers where its key is stored and which key it was, so that
// a key deleted (or deleted and made again) behind its back is noticed.
class MemoryKey : public RegistryKey {
public:
    // id is the node's id at opening. Because the handle shares State, it stays usable after the
    // MemoryRegistry itself is destroyed.
    MemoryKey(std::shared_ptr<MemoryRegistry::State> state, RegistryHive hive, Parts parts, std::uint64_t id,
              bool writable)
        : state(std::move(state)), hive(hive), parts(std::move(parts)), id(id), writable(writable) {}

    RegResult<RegistryKeyInfo> info() const override {
        std::lock_guard lock(state->mutex);
        Node* node = resolve();
        // Every operation resolves the path again, so a key deleted since opening reports
        // key_deleted.
        if (!node) return DELETED;
        return RegistryKeyInfo{static_cast<std::uint32_t>(node->subkeys.size()),
                               static_cast<std::uint32_t>(node->values.size())};
    }

    RegResult<std::string> subkey_name(std::uint32_t index) const override {
        std::lock_guard lock(state->mutex);
        Node* node = resolve();
        if (!node) return DELETED;
        // An index at or past the end gives no_more_items, which ends an enumeration loop. Each
        // call walks the sorted map from the start, so index order is upper-cased name order.
        if (index >= node->subkeys.size()) return NO_MORE;
        auto it = node->subkeys.begin();
        std::advance(it, index);
        return it->first;
    }

    RegResult<NamedRegistryValue> value_at(std::uint32_t index) const override {
        std::lock_guard lock(state->mutex);
        Node* node = resolve();
        if (!node) return DELETED;
        if (index >= node->values.size()) return NO_MORE;
        return node->values[index];
    }

    RegResult<RegistryValue> value(std::string_view name) const override {
        std::lock_guard lock(state->mutex);
        Node* node = resolve();
        if (!node) return DELETED;
        if (const NamedRegistryValue* found = MemoryRegistry::State::find_value(*node, name)) return found->value;
        return NOT_FOUND;
    }

    RegStatus set_value(std::string_view name, const RegistryValue& value) override {
        // This is checked before locking, so a read-only handle is refused even if its key has
        // since gone.
        if (!writable) return DENIED;
        std::lock_guard lock(state->mutex);
        Node* node = resolve();
        if (!node) return DELETED;
        MemoryRegistry::State::put_value(*node, name, value);
        return {};
    }

    RegStatus delete_value(std::string_view name) override {
        if (!writable) return DENIED;
        std::lock_guard lock(state->mutex);
        Node* node = resolve();
        if (!node) return DELETED;
        // Only the first case-insensitive match is removed. put_value never stores two matching
        // names, so there is at most one.
        for (auto it = node->values.begin(); it != node->values.end(); ++it) {
            if (iequals(it->name, name)) {
                node->values.erase(it);
                return {};
            }
        }
        return NOT_FOUND;
    }

private:
    Node* resolve() const {
        Node* node = state->find(hive, parts);
        // A node found at the path but with another id is a key deleted and made again, and it
        // counts as gone.
        return node && node->id == id ? node : nullptr;
    }

    std::shared_ptr<MemoryRegistry::State> state;
    RegistryHive hive;
    Parts parts;
    std::uint64_t id;
    bool writable;
};

// One value of the fixture format (see the header).
std::optional<RegistryValue> parse_fixture_value(const nlohmann::ordered_json& data, std::string& problem) {
    // Each byte must be an unsigned JSON integer up to 255; anything else makes the whole list
    // unusable.
    auto bytes_of = [&](const nlohmann::ordered_json& list) -> std::optional<std::vector<std::uint8_t>> {
        if (!list.is_array()) return std::nullopt;
        std::vector<std::uint8_t> bytes;
        for (const auto& item : list) {
            if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
        }
        return bytes;
    };
    auto strings_of = [&](const nlohmann::ordered_json& list) -> std::optional<std::vector<std::string>> {
        if (!list.is_array()) return std::nullopt;
        std::vector<std::string> strings;
        for (const auto& item : list) {
            if (!item.is_string()) return std::nullopt;
            strings.push_back(item.get<std::string>());
        }
        return strings;
    };

    // Plain forms come first: a string gives a string value, an unsigned integer up to 0xFFFFFFFF
    // gives a dword, and a list of strings gives a multi-string.
    if (data.is_string()) return RegistryValue::string(data.get<std::string>());
    // A larger unsigned number, a negative or a fractional one falls through to the unsupported
    // error; a qword needs the {"qword": n} form.
    if (data.is_number_unsigned() && data.get<std::uint64_t>() <= 0xFFFFFFFFull) {
        return RegistryValue::dword(static_cast<std::uint32_t>(data.get<std::uint64_t>()));
    }
    if (data.is_array()) {
        if (auto strings = strings_of(data)) return RegistryValue::multi_string(std::move(*strings));
        problem = "a list value must hold texts only";
        return std::nullopt;
    }
    if (data.is_object()) {
        // An object with exactly the two members type and bytes gives a raw value of that type. An
        // object with exactly one member names its kind, as in {"expand_sz": "text"}. Any other
        // shape, or a kind with the wrong inner type, ends as unsupported.
        if (data.size() == 2 && data.contains("type") && data.contains("bytes") && data["type"].is_number_unsigned()) {
            if (auto bytes = bytes_of(data["bytes"])) {
                return RegistryValue::raw(data["type"].get<std::uint32_t>(), std::move(*bytes));
            }
        } else if (data.size() == 1) {
            const auto first = data.begin();
            const std::string& kind = first.key();
            const auto& inner = first.value();
            if (kind == "sz" && inner.is_string()) return RegistryValue::string(inner.get<std::string>());
            if (kind == "expand_sz" && inner.is_string()) return RegistryValue::expand_string(inner.get<std::string>());
            if (kind == "multi_sz") {
                if (auto strings = strings_of(inner)) return RegistryValue::multi_string(std::move(*strings));
            }
            if (kind == "dword" && inner.is_number_unsigned() && inner.get<std::uint64_t>() <= 0xFFFFFFFFull) {
                return RegistryValue::dword(static_cast<std::uint32_t>(inner.get<std::uint64_t>()));
            }
            if (kind == "qword" && inner.is_number_unsigned()) return RegistryValue::qword(inner.get<std::uint64_t>());
            if (kind == "binary") {
                if (auto bytes = bytes_of(inner)) return RegistryValue::binary(std::move(*bytes));
            }
        }
    }
    // problem is written only on failure, and the caller adds the value and key names to it.
    problem = "unsupported value " + data.dump();
    return std::nullopt;
}

}  // namespace

MemoryRegistry::MemoryRegistry(RegistryView own_view) : state(std::make_shared<State>()) {
    // RegistryView::own cannot refer to itself here, so it means the 64-bit view.
    state->own_view = own_view == RegistryView::own ? RegistryView::view_64 : own_view;
}

MemoryRegistry::~MemoryRegistry() = default;

RegResult<std::unique_ptr<RegistryKey>> MemoryRegistry::open_key(RegistryHive hive, std::string_view path,
                                                                  RegistryView view, RegistryAccess access) {
    std::lock_guard lock(state->mutex);
    Parts parts = state->physical(hive, path, view);
    Node* node = state->find(hive, parts);
    // A missing key is reported before a denied one. Only read_write access gives a writable
    // handle.
    if (!node) return NOT_FOUND;
    if (node->denied) return DENIED;
    const std::uint64_t id = node->id;
    return std::unique_ptr<RegistryKey>(
        std::make_unique<MemoryKey>(state, hive, std::move(parts), id, access == RegistryAccess::read_write));
}

RegResult<std::unique_ptr<RegistryKey>> MemoryRegistry::create_key(RegistryHive hive, std::string_view path,
                                                                    RegistryView view) {
    std::lock_guard lock(state->mutex);
    Parts parts = state->physical(hive, path, view);
    // A denied key is refused. Otherwise every missing key on the path is created, and the handle
    // is always writable.
    if (Node* existing = state->find(hive, parts); existing && existing->denied) return DENIED;
    Node* node = state->make(hive, parts);
    const std::uint64_t id = node->id;
    return std::unique_ptr<RegistryKey>(std::make_unique<MemoryKey>(state, hive, std::move(parts), id, true));
}

RegStatus MemoryRegistry::delete_key(RegistryHive hive, std::string_view path, RegistryView view) {
    std::lock_guard lock(state->mutex);
    Parts parts = state->physical(hive, path, view);
    // An empty path names the hive root, which cannot be deleted.
    if (parts.empty()) return RegistryError{RegistryErrc::invalid_argument, 0};
    const std::string leaf = parts.back();
    parts.pop_back();
    Node* parent = state->find(hive, parts);
    if (!parent) return NOT_FOUND;
    auto child = parent->subkeys.find(leaf);
    if (child == parent->subkeys.end()) return NOT_FOUND;
    // A key with subkeys is refused as access_denied instead of being deleted with them; values do
    // not block deletion. Open handles to the erased key see key_deleted from then on.
    if (child->second->denied || !child->second->subkeys.empty()) return DENIED;
    parent->subkeys.erase(child);
    return {};
}

void MemoryRegistry::set(RegistryHive hive, std::string_view path, std::string_view name, const RegistryValue& value,
                         RegistryView view) {
    std::lock_guard lock(state->mutex);
    // Seeds contents directly: it creates the path as needed and writes the value even under a
    // denied key.
    Node* node = state->make(hive, state->physical(hive, path, view));
    State::put_value(*node, name, value);
}

void MemoryRegistry::deny(RegistryHive hive, std::string_view path, RegistryView view) {
    std::lock_guard lock(state->mutex);
    // Creates the key if needed, so a later open, create or delete of that path fails with
    // access_denied. The denied key also blocks its parent's deletion, since the parent is no
    // longer empty.
    state->make(hive, state->physical(hive, path, view))->denied = true;
}

std::optional<std::string> MemoryRegistry::load_json(std::string_view text) {
    // ordered_json keeps the file's member order, so values are stored, and enumerated, in the
    // order written.
    const auto document = nlohmann::ordered_json::parse(text, nullptr, false);
    if (document.is_discarded()) return "not valid JSON";
    if (!document.is_object()) return "the fixture must be a JSON object";
    for (const auto& [section, keys] : document.items()) {
        std::string_view hive_name = section;
        RegistryView view = RegistryView::own;
        // A section name is a hive name with an optional :64 or :32 suffix choosing the view.
        // Without a suffix, paths go through the registry's own view.
        if (auto colon = hive_name.find(':'); colon != std::string_view::npos) {
            const std::string_view suffix = hive_name.substr(colon + 1);
            if (suffix == "64") {
                view = RegistryView::view_64;
            } else if (suffix == "32") {
                view = RegistryView::view_32;
            } else {
                return "unknown view in section " + section;
            }
            hive_name = hive_name.substr(0, colon);
        }
        const auto hive = registry_hive_from_name(hive_name);
        if (!hive) return "unknown hive in section " + section;
        if (!keys.is_object()) return "section " + section + " must be an object of keys";
        for (const auto& [path, values] : keys.items()) {
            if (!values.is_object()) return "key " + path + " must be an object of values";
            // The lock is taken per key. A problem found later returns at once and leaves every
            // key and value loaded before it in place.
            std::lock_guard lock(state->mutex);
            Node* node = state->make(*hive, state->physical(*hive, path, view));
            for (const auto& [name, data] : values.items()) {
                std::string problem;
                auto value = parse_fixture_value(data, problem);
                if (!value) return "value " + name + " of key " + path + ": " + problem;
                State::put_value(*node, name, *value);
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> MemoryRegistry::load_json_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The file is read whole and in binary, so its text reaches load_json unchanged.
    if (!in) return "cannot read " + path.string();
    std::ostringstream text;
    text << in.rdbuf();
    return load_json(text.str());
}

}  // namespace velmora
