/*
 * Lists what starts at logon, from three registry Run locations, the platform's startup folders
 * and the program's own store of disabled Run values, and turns the current user's entries off and
 * on. Reading goes through run_values and the StartupFolders facade into StartupItem records.
 * set_startup_enabled sends a folder item to switch_file, which adds or strips DISABLED_SUFFIX by
 * renaming, and any other item to switch_registry, which moves the value between RUN_KEY and
 * DISABLED_STARTUP_KEY. The store keeps each command as JSON from startup_store_json, read back by
 * parse_startup_store, so the value type survives the round trip.
 */
#include "core/tools/startup_items.h"

#include <nlohmann/json.hpp>

#include "core/app/platform.h"
#include "core/tools/tool_kit.h"

namespace velmora::tools {

namespace {

// One Run key to read; only the current user's place is editable, so machine entries come back as
// admin_required when switched.
struct RunPlace {
    RegistryHive hive;
    RegistryView view;
    const char* scope;
    bool editable;
};

// The user's key is shared by both views; the machine's is not, and a 64-bit
// Windows keeps the entries of 32-bit installers in its 32-bit view (WOW6432Node).
constexpr RunPlace RUN_PLACES[] = {
    {RegistryHive::current_user, RegistryView::own, SCOPE_USER, true},
    {RegistryHive::local_machine, RegistryView::view_64, SCOPE_ALL_USERS, false},
    {RegistryHive::local_machine, RegistryView::view_32, SCOPE_ALL_USERS, false},
};

// The size test comes first so substr never gets a position past the end: "a.lnk" against
// ".disabled" (5 < 9 characters) is simply false.
bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The text values of a Run key. Values of other types are never started by
// Windows, so they are not entries.
std::vector<NamedRegistryValue> run_values(Registry& registry, const RunPlace& place) {
    std::vector<NamedRegistryValue> values;
    auto key = registry.open_key(place.hive, RUN_KEY, place.view);
    // A key that cannot be opened gives an empty list, so that place contributes no items.
    if (!key) return values;
    for (NamedRegistryValue& value : registry_values(**key)) {
        if (value.value.is_text()) values.push_back(std::move(value));
    }
    return values;
}

// Order-sensitive: the same values enumerated in another order count as different.
bool same_values(const std::vector<NamedRegistryValue>& a, const std::vector<NamedRegistryValue>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || !(a[i].value == b[i].value)) return false;
    }
    return true;
}

// Any type other than expand_string is written back as a plain string.
RegistryValue run_value(const std::string& command, RegistryType type) {
    return type == RegistryType::expand_string ? RegistryValue::expand_string(command) : RegistryValue::string(command);
}

// Gives "what : reason." with the reason taken from the registry error.
std::string registry_failure(const char* what, const RegistryError& error) {
    return std::string(what) + " : " + registry_error_text(error) + ".";
}

// Used wherever the Run value to disable is absent or holds another command; the reason text comes
// from a not_found error built here, not from the call that failed.
std::string missing_run_value(const std::string& name) {
    return "La valeur « " + name + " » est introuvable dans la clé Run (" +
           registry_error_text({RegistryErrc::not_found, 2}) + ").";
}

// Whether the value named `name` of an open key still holds `expected`.
bool holds(const RegistryKey& key, const std::string& name, const StoredStartup& expected) {
    // Both text and type must match: a REG_SZ holding the expected text of a REG_EXPAND_SZ entry
    // does not count.
    auto value = key.value(name);
    if (!value || !value->is_text()) return false;
    return *value->as_text() == expected.command && value->type == expected.type;
}

// A stored value that does not parse never matches, so it is left in place.
bool store_holds(const RegistryKey& key, const std::string& name, const StoredStartup& expected) {
    auto value = key.value(name);
    if (!value || !value->is_text()) return false;
    auto stored = parse_startup_store(*value->as_text());
    return stored && *stored == expected;
}

StartupSwitchResult failed(std::string message) {
    return {StartupSwitchResult::Kind::failed, std::move(message)};
}

// The item is a snapshot from the last listing; each removal re-checks the registry against it
// instead of trusting it.
StartupSwitchResult switch_registry(Registry& registry, const StartupItem& item, bool enabled) {
    // Refused before any write, so neither key changes.
    if (item.unreadable) {
        return failed("La copie enregistrée de « " + item.name +
                      " » n’est pas une commande lisible ; rien n’a été modifié.");
    }
    // What holds and store_holds compare against on either side.
    const StoredStartup entry{item.command, item.type};
    if (enabled) {
        // create_key, so a missing Run key is made rather than failing the enable.
        auto run = registry.create_key(RegistryHive::current_user, RUN_KEY, RegistryView::own);
        if (!run) return failed(registry_failure("Ouverture de la clé Run impossible", run.error()));
        if (auto set = (*run)->set_value(item.name, run_value(item.command, item.type)); !set) {
            return failed(registry_failure("Écriture dans la clé Run impossible", set.error()));
        }
        auto store = registry.open_key(RegistryHive::current_user, DISABLED_STARTUP_KEY, RegistryView::own,
                                       RegistryAccess::read_write);
        if (!store) {
            // No store key means no copy to clean up; the Run value is already written, so this is
            // success.
            if (store.error().code == RegistryErrc::not_found) return {};
            return failed(registry_failure("Ouverture des entrées désactivées impossible", store.error()));
        }
        // A stored copy that now holds another command is kept.
        if (store_holds(**store, item.name, entry)) {
            // A copy deleted meanwhile counts as success.
            if (auto gone = (*store)->delete_value(item.name); !gone && gone.error().code != RegistryErrc::not_found) {
                return failed(registry_failure("Suppression de la copie enregistrée impossible", gone.error()));
            }
        }
        return {};
    }

    // Disabling writes the store first: if removing the Run value then fails, the command is still
    // kept in the store.
    auto store = registry.create_key(RegistryHive::current_user, DISABLED_STARTUP_KEY, RegistryView::own);
    if (!store) return failed(registry_failure("Ouverture des entrées désactivées impossible", store.error()));
    // Replaces any earlier stored copy of the same name.
    if (auto set = (*store)->set_value(item.name, RegistryValue::string(startup_store_json(item.command, item.type)));
        !set) {
        return failed(registry_failure("Enregistrement de l’entrée impossible", set.error()));
    }
    auto run = registry.open_key(RegistryHive::current_user, RUN_KEY, RegistryView::own, RegistryAccess::read_write);
    if (!run) {
        // The copy just written to the store stays in either failure case.
        if (run.error().code == RegistryErrc::not_found) return failed(missing_run_value(item.name));
        return failed(registry_failure("Ouverture de la clé Run impossible", run.error()));
    }
    // Another command under the same name is a registration of its own: it stays.
    if (!holds(**run, item.name, entry)) return failed(missing_run_value(item.name));
    // A value deleted between the check and the delete is reported as missing.
    if (auto gone = (*run)->delete_value(item.name); !gone) {
        if (gone.error().code == RegistryErrc::not_found) return failed(missing_run_value(item.name));
        return failed(registry_failure("Suppression de la valeur Run impossible", gone.error()));
    }
    return {};
}

// item.command is the file's full path. Disabling "app.lnk" renames it to "app.lnk.disabled";
// enabling does the reverse. A file already in the asked state is left untouched and the result is
// done.
StartupSwitchResult switch_file(StartupFolders& folders, const StartupItem& item, bool enabled) {
    const std::filesystem::path from = path_from_utf8(item.command);
    const std::string file = path_to_utf8(from.filename());
    const bool disabled = ends_with(file, DISABLED_SUFFIX);
    std::string target;
    if (enabled && disabled)
        target = file.substr(0, file.size() - DISABLED_SUFFIX.size());
    else if (!enabled && !disabled)
        target = file + std::string(DISABLED_SUFFIX);
    else
        return {};
    // Same folder, new name; the facade's message becomes the failure text.
    if (auto error = folders.rename(from, from.parent_path() / path_from_utf8(target))) return failed(*error);
    return {};
}

}  // namespace

// The first error from opening or advancing the listing ends the loop, keeping the names gathered
// so far; an entry whose type cannot be read is skipped.
std::vector<std::string> regular_file_names(const std::filesystem::path& folder,
                                            const std::function<bool(const std::string& name)>& keep) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_regular_file(type_ec)) continue;
        std::string name = path_to_utf8(it->path().filename());
        if (keep(name)) names.push_back(std::move(name));
    }
    return names;
}

// Names only the two file names, not their folders.
std::string rename_failure_text(const std::filesystem::path& from, const std::filesystem::path& to,
                                const std::string& reason) {
    return "Impossible de renommer « " + path_to_utf8(from.filename()) + " » en « " + path_to_utf8(to.filename()) +
           " » : " + reason;
}

// Items are built in the order of RUN_PLACES, then folders, then the store; callers see that
// order.
std::vector<StartupItem> _startup_items(Registry& registry, const StartupFolders& folders) {
    std::vector<StartupItem> items;
    // The 64-bit view's values, kept to compare with the 32-bit view; this depends on view_64
    // coming before view_32 in RUN_PLACES.
    std::vector<NamedRegistryValue> machine_64;
    for (const RunPlace& place : RUN_PLACES) {
        std::vector<NamedRegistryValue> values = run_values(registry, place);
        if (place.hive == RegistryHive::local_machine) {
            // A 32-bit Windows has one view only: the same key read twice.
            if (place.view == RegistryView::view_64)
                machine_64 = values;
            else if (!values.empty() && same_values(values, machine_64))
                continue;
        }
        for (NamedRegistryValue& value : values) {
            StartupItem item;
            item.scope = place.scope;
            item.name = value.name;
            // Safe to dereference: run_values kept text values only.
            item.command = *value.value.as_text();
            item.source = "registry";
            item.editable = place.editable;
            item.enabled = true;
            item.type = value.value.type;
            items.push_back(std::move(item));
        }
    }

    for (const StartupFolder& folder : folders.folders()) {
        for (const std::string& file : folders.files(folder.path)) {
            const std::filesystem::path path = folder.path / path_from_utf8(file);
            StartupItem item;
            item.scope = folder.scope;
            // The stem drops only the last extension: "app.lnk" gives "app", while
            // "app.lnk.disabled" gives "app.lnk".
            item.name = path_to_utf8(path.stem());
            item.command = path_to_utf8(path);
            item.source = "folder";
            item.editable = folder.editable;
            item.enabled = !ends_with(file, DISABLED_SUFFIX);
            items.push_back(std::move(item));
        }
    }

    // When the store cannot be opened, no disabled items are listed.
    if (auto store = registry.open_key(RegistryHive::current_user, DISABLED_STARTUP_KEY, RegistryView::own)) {
        for (NamedRegistryValue& value : registry_values(**store)) {
            StartupItem item;
            item.scope = SCOPE_USER;
            item.name = value.name;
            item.source = "disabled_registry";
            item.editable = true;
            item.enabled = false;
            const std::optional<std::string> text = value.value.as_text();
            // A non-text value or text that is not the stored form becomes an unreadable item
            // showing its raw text (empty for non-text) with the default type; switch_registry
            // refuses it.
            if (auto stored = text ? parse_startup_store(*text) : std::nullopt) {
                item.command = stored->command;
                item.type = stored->type;
            } else {
                item.command = text.value_or("");
                item.unreadable = true;
            }
            items.push_back(std::move(item));
        }
    }
    return items;
}

// ordered_json keeps "command" before "type". Compact output (indent -1) with non-ASCII left
// unescaped. A REG_SZ command gives {"command":"..."} only; REG_EXPAND_SZ adds "type" with that
// enumerator's integer value.
std::string startup_store_json(std::string_view command, RegistryType type) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["command"] = std::string(command);
    if (type == RegistryType::expand_string) object["type"] = static_cast<int>(RegistryType::expand_string);
    // Bytes that are not UTF-8 (a lone surrogate read from the registry) become U+FFFD
    // rather than failing the write.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Parses without exceptions: malformed text comes back discarded. Extra keys are ignored; a
// missing "type" means a plain string.
std::optional<StoredStartup> parse_startup_store(std::string_view data) {
    const nlohmann::json parsed = nlohmann::json::parse(data, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    auto command = parsed.find("command");
    if (command == parsed.end() || !command->is_string()) return std::nullopt;
    StoredStartup stored{command->get<std::string>(), RegistryType::string};
    if (auto type = parsed.find("type"); type != parsed.end()) {
        // A float such as 2.0 is not an integer here and is rejected, as is any integer naming
        // neither accepted type.
        if (!type->is_number_integer()) return std::nullopt;
        const auto number = type->get<long long>();
        if (number == static_cast<long long>(RegistryType::expand_string))
            stored.type = RegistryType::expand_string;
        else if (number != static_cast<long long>(RegistryType::string))
            return std::nullopt;
    }
    return stored;
}

// The `enabled` argument, not item.enabled, sets the direction. Both "registry" and
// "disabled_registry" items go to switch_registry.
StartupSwitchResult set_startup_enabled(Registry& registry, StartupFolders& folders, const StartupItem& item,
                                        bool enabled) {
    if (!item.editable) return {StartupSwitchResult::Kind::admin_required, STARTUP_ADMIN_MESSAGE};
    if (item.source == "folder") return switch_file(folders, item, enabled);
    return switch_registry(registry, item, enabled);
}

// A Run value and its stored copy share "registry\nscope\nname", so an entry keeps its identity
// when it moves; a machine value differs by scope. Files "C:\S\app.lnk" and
// "C:\S\app.lnk.disabled" both give "folder\nC:\S\app.lnk".
std::string startup_identity(const StartupItem& item) {
    if (item.source != "folder") return "registry\n" + item.scope + "\n" + item.name;
    std::string_view path = item.command;
    if (ends_with(path, DISABLED_SUFFIX)) path.remove_suffix(DISABLED_SUFFIX.size());
    return "folder\n" + std::string(path);
}

// `count` is inserted as a plain number before the fixed French sentence.
std::string startup_status_text(std::size_t count) {
    return std::to_string(count) + " élément(s) détecté(s). Les entrées système restent en lecture seule.";
}

}  // namespace velmora::tools
