/*
 * Removes a current-user uninstall entry whose program and folder are both gone, after saving it
 * to a backup file. stale_entry_refusal decides whether an entry may be offered, asking the probe
 * (probe_path's kind of answer) about its paths. remove_stale_entry reopens the key, checks it
 * still reads as listed, writes the backup with entry_backup_text, reads it back through
 * parse_entry_backup, compares it value by value and deletes the key only when the copy matches.
 * Registry failures become user texts through registry_failure, a missing key becoming STALE_GONE.
 */
#include "core/uninstaller/stale_entry.h"

#include <nlohmann/json.hpp>

#include "core/app/config.h"
#include "core/app/platform.h"
#include "core/uninstaller/commands.h"

namespace velmora::uninstaller {

namespace fs = std::filesystem;

namespace {

// Absolute and local: a drive path on Windows, a rooted path elsewhere.
bool absolute_local(const std::string& path) {
    // Remote and device paths never count as absolute_local, so the probe is not asked about them.
    return !path.empty() && !is_remote_or_device_path(path) && path_from_utf8(path).is_absolute();
}

Json value_json(const RegistryValue& value) {
    // Each type gets a JSON form that value_from_json reads back with the type stored beside it:
    // text for both string types, a number for dword and qword, an array of strings, else an array
    // of bytes.
    switch (value.type) {
        case RegistryType::string:
        case RegistryType::expand_string:
            return value.text;
        case RegistryType::dword:
        case RegistryType::qword:
            return value.number;
        case RegistryType::multi_string:
            return value.strings;
        default:
            return value.bytes;
    }
}

// Data that does not fit its stored type answers none, which makes parse_entry_backup reject the
// whole backup.
std::optional<RegistryValue> value_from_json(const Json& data, std::uint32_t type) {
    switch (static_cast<RegistryType>(type)) {
        case RegistryType::string:
            if (!data.is_string()) return std::nullopt;
            return RegistryValue::string(data.get<std::string>());
        case RegistryType::expand_string:
            if (!data.is_string()) return std::nullopt;
            return RegistryValue::expand_string(data.get<std::string>());
        case RegistryType::dword:
            // A dword above 0xFFFFFFFF is refused rather than cut.
            if (!data.is_number_unsigned() || data.get<std::uint64_t>() > 0xFFFFFFFFull) return std::nullopt;
            return RegistryValue::dword(static_cast<std::uint32_t>(data.get<std::uint64_t>()));
        case RegistryType::qword:
            if (!data.is_number_unsigned()) return std::nullopt;
            return RegistryValue::qword(data.get<std::uint64_t>());
        case RegistryType::multi_string: {
            if (!data.is_array()) return std::nullopt;
            std::vector<std::string> items;
            for (const Json& item : data) {
                if (!item.is_string()) return std::nullopt;
                items.push_back(item.get<std::string>());
            }
            return RegistryValue::multi_string(std::move(items));
        }
        // Any other type number keeps its number and its bytes, each item from 0 to 255.
        default: {
            if (!data.is_array()) return std::nullopt;
            std::vector<std::uint8_t> bytes;
            for (const Json& item : data) {
                if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) return std::nullopt;
                bytes.push_back(static_cast<std::uint8_t>(item.get<std::uint64_t>()));
            }
            return RegistryValue::raw(type, std::move(bytes));
        }
    }
}

// The registry's refusal in the user's words.
std::runtime_error registry_failure(const RegistryError& error) {
    // A key gone since the inventory reads as STALE_GONE rather than as a registry error.
    if (error.code == RegistryErrc::not_found) return std::runtime_error(STALE_GONE);
    return std::runtime_error("Registre : " + registry_error_text(error));
}

std::string text_of(const RegistryKey& key, std::string_view name) {
    const auto value = key.value(name);
    // An absent value and one without text both read as empty, so an entry without InstallLocation
    // matches a record whose location is empty.
    if (!value) return {};
    return value->as_text().value_or("");
}

}  // namespace

PathState probe_path(const std::string& path) {
    if (path.empty() || is_remote_or_device_path(path)) return PathState::unknown;
    const fs::path p = path_from_utf8(path);
    std::error_code ec;
    // An absent drive (a card reader without a card, a letter of a network
    // drive) answers "not found" too: only a volume that is there can tell.
    if (p.has_root_path()) {
        const fs::file_status root = fs::status(p.root_path(), ec);
        if (ec || root.type() != fs::file_type::directory) return PathState::unknown;
    }
    const fs::file_status status = fs::status(p, ec);
    if (!ec && fs::exists(status)) return PathState::present;
    // Only a "no such file" answer on a volume that is there means missing; a refused access or
    // any other error stays unknown.
    if (ec == std::errc::no_such_file_or_directory) return PathState::missing;
    return PathState::unknown;
}

std::optional<std::string> stale_entry_refusal(const ProgramRecord& app, const Environment& env,
                                               const PathProbe& probe) {
    // Machine entries and Store packages are never offered.
    if (!app.is_desktop() || app.scope != SCOPE_USER) return std::string(STALE_USER_ONLY);
    std::vector<std::string> args;
    try {
        args = split_command(app.command, env);
    } catch (const std::exception& e) {
        // A command split_command cannot read gives its own message as the refusal.
        return std::string(e.what());
    }
    const std::string& program = args.front();
    const bool program_missing = absolute_local(program) && probe(program) == PathState::missing;
    const bool folder_missing = absolute_local(app.location) && probe(app.location) == PathState::missing;
    // Both must be local absolute paths that the probe calls missing; a path that is present,
    // unknown or relative keeps the entry shown.
    if (!program_missing || !folder_missing) return std::string(STALE_NOT_SHOWN);
    // None means the entry may be removed.
    return std::nullopt;
}

std::string entry_backup_text(const EntryBackup& backup) {
    Json values = Json::array();
    for (const NamedRegistryValue& v : backup.values)
        values.push_back(Json::array({v.name, value_json(v.value), static_cast<std::uint32_t>(v.value.type)}));
    Json out = Json::object();
    out["key"] = backup.key;
    out["view"] = backup.view;
    out["values"] = std::move(values);
    return dump_json(out, 2);
}

std::optional<EntryBackup> parse_entry_backup(std::string_view text) {
    // Parsed without exceptions: text that is not JSON is discarded and answers none.
    const Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    const auto key = parsed.find("key");
    const auto view = parsed.find("view");
    const auto values = parsed.find("values");
    if (key == parsed.end() || !key->is_string() || view == parsed.end() || !view->is_number_unsigned() ||
        values == parsed.end() || !values->is_array())
        return std::nullopt;
    EntryBackup backup;
    backup.key = key->get<std::string>();
    backup.view = view->get<std::uint32_t>();
    // Each value is a [name, data, type] triple; one malformed triple rejects the whole backup.
    for (const Json& triple : *values) {
        if (!triple.is_array() || triple.size() != 3 || !triple[0].is_string() || !triple[2].is_number_unsigned())
            return std::nullopt;
        auto value = value_from_json(triple[1], triple[2].get<std::uint32_t>());
        if (!value) return std::nullopt;
        backup.values.push_back({triple[0].get<std::string>(), std::move(*value)});
    }
    return backup;
}

fs::path remove_stale_entry(Registry& registry, const ProgramRecord& app, const fs::path& backups_dir,
                            std::uint64_t now_ns, std::string_view uninstall_root) {
    // The key must be a single subkey name; an empty one or one with a backslash is refused.
    if (app.key.empty() || app.key.find('\\') != std::string::npos) throw std::runtime_error(STALE_CHANGED);
    const std::string path = std::string(uninstall_root) + "\\" + app.key;
    const RegistryView view = registry_view_from_flag(app.view);
    // Only the current user's hive is opened, in the view the record was read under.
    auto opened = registry.open_key(RegistryHive::current_user, path, view);
    if (!opened) throw registry_failure(opened.error());
    const RegistryKey& key = **opened;
    const auto info = key.info();
    if (!info) throw registry_failure(info.error());
    // A key with subkeys is refused, since only its own values go into the backup.
    if (info->subkey_count > 0) throw std::runtime_error(STALE_HAS_SUBKEYS);
    // The entry is removed only as it was listed: a program reinstalled since
    // the inventory may have reused the key.
    if (text_of(key, "DisplayName") != app.name || text_of(key, "UninstallString") != app.command ||
        text_of(key, "InstallLocation") != app.location)
        throw std::runtime_error(STALE_CHANGED);

    EntryBackup backup{path, registry_view_flag(view), registry_values(key)};
    const fs::path file = backups_dir / (std::to_string(now_ns) + ".json");
    std::error_code ec;
    // The backup is named after now_ns; an existing file with that name is refused, not
    // overwritten.
    if (fs::exists(file, ec)) throw std::runtime_error("La sauvegarde existe déjà : " + path_to_utf8(file));
    write_file_atomic(file, entry_backup_text(backup));
    // Reading the file back shows that what is on disk parses and holds the same key, view and
    // every value in order before anything is deleted.
    const Result<std::string> written = read_file(file);
    const auto reread = written ? parse_entry_backup(*written) : std::nullopt;
    if (!reread || reread->key != backup.key || reread->view != backup.view ||
        reread->values.size() != backup.values.size())
        throw std::runtime_error(STALE_BACKUP_MISMATCH);
    for (std::size_t i = 0; i < backup.values.size(); ++i) {
        if (reread->values[i].name != backup.values[i].name || !(reread->values[i].value == backup.values[i].value))
            throw std::runtime_error(STALE_BACKUP_MISMATCH);
    }
    opened = RegistryError{};  // the key is closed before it is deleted
    const RegStatus deleted = registry.delete_key(RegistryHive::current_user, path, view);
    // The backup file stays in place whether or not the delete succeeds.
    if (!deleted) throw registry_failure(deleted.error());
    return file;
}

}  // namespace velmora::uninstaller
