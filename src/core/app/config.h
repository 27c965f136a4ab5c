#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app/json_fwd.h"

namespace velmora {

// The known settings keys with their defaults, in file order.
Json default_config();

// Reads the settings: the app data file, else the legacy file beside the program
// (when it is another path), else the defaults. Unreadable, invalid or non-object
// files give the defaults; unknown keys are dropped; known values are kept as stored.
Json load_config(const std::filesystem::path& config_path, const std::filesystem::path& legacy_path);

// Text of a JSON value in the settings' write form: indented by 2, non-ASCII as is,
// invalid UTF-8 replaced.
std::string dump_json(const Json& value, int indent = 2);

// Writes `text` to `path` atomically (temporary file in the same folder, then
// rename), creating missing parent folders. Throws std::runtime_error on failure.
void write_file_atomic(const std::filesystem::path& path, std::string_view text);

// Reads a whole file; empty optional-like result through the bool.
bool read_file(const std::filesystem::path& path, std::string& out);

// Tolerant readers: a missing key or a value of the wrong type gives the default.
std::string config_string(const Json& config, std::string_view key, std::string_view fallback);
std::vector<std::string> config_string_list(const Json& config, std::string_view key);
Json config_object(const Json& config, std::string_view key);

// The settings file with serialised writes; save() may be called from any thread.
class ConfigStore {
public:
    ConfigStore(std::filesystem::path config_path, std::filesystem::path legacy_path);
    Json& data() { return config_data; }
    const Json& data() const { return config_data; }
    // Writes a snapshot of `config_data` taken under the lock.
    void save();
    // Sets one key and saves, both under the lock.
    void set_and_save(std::string_view key, Json value);
    const std::filesystem::path& path() const { return config_path; }

private:
    std::filesystem::path config_path;
    Json config_data;
    std::mutex lock;
};

}  // namespace velmora
