#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/json_fwd.h"
#include "core/app/result.h"

namespace velmora {

// The known settings keys with their defaults, in file order.
Json default_config();

// Reads the settings: the app data file, else the legacy file beside the program
// (when it is another path), else the defaults. Unreadable, invalid or non-object
// files give the defaults; unknown keys are dropped; known values are kept as stored.
Json load_config(const std::filesystem::path& config_path, const std::filesystem::path& legacy_path);

// The same, and whether the file read was there but could not be used (unreadable,
// invalid JSON or not an object): such a file is kept before a save replaces it.
struct LoadedConfig {
    Json values;
    std::filesystem::path unusable_file;
};
LoadedConfig load_config_checked(const std::filesystem::path& config_path, const std::filesystem::path& legacy_path);

// The stored object of a settings file's text (a UTF-8 byte-order mark is
// skipped); nothing for invalid JSON or anything but an object.
std::optional<Json> parse_config_text(std::string text);
// `defaults` with each of its keys that `stored` has taken from `stored`.
Json merge_config(Json defaults, const Json& stored);

// Text of a JSON value in the settings' write form: indented by 2, non-ASCII as is,
// invalid UTF-8 replaced.
std::string dump_json(const Json& value, int indent = 2);

// Writes `text` to `path` atomically (temporary file in the same folder, then
// rename), creating missing parent folders. Throws std::runtime_error on failure.
void write_file_atomic(const std::filesystem::path& path, std::string_view text);

// The bytes of a whole file; not_found when there is no such file, os_error
// when it cannot be read.
Result<std::string> read_file(const std::filesystem::path& path);

// Tolerant readers: a missing key or a value of the wrong type gives the default.
std::string config_string(const Json& config, std::string_view key, std::string_view fallback);
std::vector<std::string> config_string_list(const Json& config, std::string_view key);
Json config_object(const Json& config, std::string_view key);

// The settings file. Every access holds one lock, so the UI thread and background
// workers may read, change and save it at the same time; each save writes the
// whole map atomically.
class ConfigStore {
public:
    ConfigStore(std::filesystem::path config_path, std::filesystem::path legacy_path);
    // A copy of the whole map.
    Json snapshot() const;
    // A copy of one value (null when the key is missing).
    Json get(std::string_view key) const;
    // Sets one key and saves. Throws std::runtime_error when the write fails; the
    // new value stays in memory.
    void set_and_save(std::string_view key, Json value);
    // Runs `change` on the map, then saves. Throws like set_and_save.
    void update(const std::function<void(Json&)>& change);
    // Writes the map as it is.
    void save();
    const std::filesystem::path& path() const { return config_path; }
    // Where an unusable settings file found at start is kept (the file's path plus
    // ".bad", one copy, replaced by a newer bad file); empty while nothing was kept.
    std::filesystem::path kept_bad_file() const;

private:
    void save_locked();
    void keep_unusable_file_locked();

    std::filesystem::path config_path;
    Json config_data;
    std::filesystem::path unusable_file;
    std::filesystem::path kept_copy;
    mutable std::mutex lock;
};

}  // namespace velmora
