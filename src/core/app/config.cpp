/*
 * Reads, merges and writes the program's JSON settings. load_config_checked reads the settings
 * file, or else a legacy file naming a different file, and overlays its values onto
 * default_config. A source that cannot be read or parsed as an object leaves the defaults in place
 * and is remembered as unusable. ConfigStore keeps the values behind one lock, and every change
 * ends in save_locked, which first copies an unusable settings file aside and then replaces the
 * file through a temporary file and a rename.
 */
#include "core/app/config.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace velmora {

// These keys are the only ones a load keeps, since merge_config walks the defaults rather than the
// stored file.
Json default_config() {
    Json config = Json::object();
    config["theme"] = "dark";
    config["language"] = "fr";
    config["emails"] = Json::array();
    config["last_disabled_adapters"] = Json::array();
    config["public_location_cache"] = Json::object();
    return config;
}

namespace {

// A path for an error text. The conversion to UTF-8 throws on text that is not
// valid UTF-16 on Windows, which must not turn a failed read into an exception.
std::string path_text(const std::filesystem::path& path) {
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return "?";
    }
}

}  // namespace

Result<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        // The kind is not_found only when exists answers false without an error of its own. A file
        // that exists but will not open, or an existence check that fails, is an OS error.
        const bool missing = !std::filesystem::exists(path, ec) && !ec;
        return Error{missing ? ErrorKind::not_found : ErrorKind::os_error, "cannot open " + path_text(path)};
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return Error{ErrorKind::os_error, "cannot read " + path_text(path)};
    return buffer.str();
}

Json load_config(const std::filesystem::path& config_path, const std::filesystem::path& legacy_path) {
    return load_config_checked(config_path, legacy_path).values;
}

LoadedConfig load_config_checked(const std::filesystem::path& config_path, const std::filesystem::path& legacy_path) {
    LoadedConfig loaded{default_config(), {}};
    Json& config = loaded.values;
    std::error_code ec;
    std::filesystem::path source;
    if (std::filesystem::exists(config_path, ec)) {
        source = config_path;
    } else if (!legacy_path.empty() && std::filesystem::exists(legacy_path, ec) &&
               !std::filesystem::equivalent(legacy_path, config_path, ec)) {
        source = legacy_path;
    } else {
        // With no file at all, the defaults stand and nothing is marked unusable.
        return loaded;
    }
    Result<std::string> read = read_file(source);
    if (!read) {
        loaded.unusable_file = source;
        return loaded;
    }
    std::optional<Json> stored = parse_config_text(std::move(read).value());
    if (!stored) {
        loaded.unusable_file = source;
        return loaded;
    }
    config = merge_config(std::move(config), *stored);
    return loaded;
}

std::optional<Json> parse_config_text(std::string text) {
    // A leading UTF-8 byte order mark, EF BB BF, is dropped before parsing.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // With exceptions off, bad JSON gives a discarded value instead of throwing. Valid JSON that
    // is not an object, such as [1], is refused too.
    Json stored = Json::parse(text, nullptr, false);
    if (stored.is_discarded() || !stored.is_object()) return std::nullopt;
    return stored;
}

// Only default keys are taken from the stored object, whatever their stored type. {"theme": 5,
// "x": 1} keeps theme as 5 and drops x, and config_string then falls back for theme.
Json merge_config(Json defaults, const Json& stored) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        auto found = stored.find(it.key());
        if (found != stored.end()) it.value() = *found;
    }
    return defaults;
}

std::string dump_json(const Json& value, int indent) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

namespace {
// The destination in UTF-8 (a path's string() may not represent it on Windows).
std::string shown_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
}  // namespace

void write_file_atomic(const std::filesystem::path& path, std::string_view text) {
    // The counter gives each call in this process its own temporary name, path.tmp1 then
    // path.tmp2, so writes running at the same time do not share one.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(++counter);
    {
        // errno is cleared so an older value is not reported. The stream need not set it, hence
        // the plain fallback message.
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            const int error = errno;
            throw std::runtime_error("cannot write " + shown_path(path) + ": " +
                                     (error ? std::strerror(error) : "the file cannot be created"));
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // The stream is flushed before the check, so a failure of buffered output is seen here
        // rather than lost at close.
        out.flush();
        if (!out) {
            const int error = errno;
            out.close();
            std::filesystem::remove(temp, ec);
            throw std::runtime_error("cannot write " + shown_path(path) + ": " +
                                     (error ? std::strerror(error) : "the write failed"));
        }
    }
    // The stream closed at the end of the block above, so the rename moves a complete file over
    // path.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw std::runtime_error("cannot replace " + shown_path(path) + ": " + ec.message());
    }
}

std::string config_string(const Json& config, std::string_view key, std::string_view fallback) {
    if (config.is_object()) {
        auto found = config.find(std::string(key));
        // A missing key, a config that is not an object, or a value that is not a string all give
        // the fallback.
        if (found != config.end() && found->is_string()) return found->get<std::string>();
    }
    return std::string(fallback);
}

std::vector<std::string> config_string_list(const Json& config, std::string_view key) {
    std::vector<std::string> result;
    if (!config.is_object()) return result;
    auto found = config.find(std::string(key));
    if (found == config.end() || !found->is_array()) return result;
    for (const auto& item : *found) {
        // Items that are not strings are skipped, so ["a", 3, "b"] gives a and b.
        if (item.is_string()) result.push_back(item.get<std::string>());
    }
    return result;
}

Json config_object(const Json& config, std::string_view key) {
    if (config.is_object()) {
        auto found = config.find(std::string(key));
        if (found != config.end() && found->is_object()) return *found;
    }
    return Json::object();
}

ConfigStore::ConfigStore(std::filesystem::path path, std::filesystem::path legacy_path) : config_path(std::move(path)) {
    LoadedConfig loaded = load_config_checked(config_path, legacy_path);
    config_data = std::move(loaded.values);
    unusable_file = std::move(loaded.unusable_file);
}

std::filesystem::path ConfigStore::kept_bad_file() const {
    std::lock_guard guard(lock);
    return kept_copy;
}

// Only the settings file itself is replaced by a save (a bad legacy file stays
// where it is). Its copy is made before the first write; when the copy fails,
// the save does not go ahead, so the user's file is never lost unseen.
void ConfigStore::keep_unusable_file_locked() {
    if (unusable_file.empty()) return;
    std::error_code ec;
    // A failing equivalence check counts as a different file, so the name is cleared and no copy
    // is made.
    const bool is_settings_file = std::filesystem::equivalent(unusable_file, config_path, ec);
    // The name is also dropped when it is not a regular file, such as a directory.
    if (!is_settings_file || !std::filesystem::is_regular_file(unusable_file, ec)) {
        unusable_file.clear();
        return;
    }
    std::filesystem::path copy = config_path;
    // The copy sits beside the file with .bad added. A later keep writes over an earlier copy.
    copy += ".bad";
    // Read and written whole rather than copied: the copy of the Windows C++
    // library refuses to replace an existing file.
    Result<std::string> bytes = read_file(unusable_file);
    // Throwing before unusable_file is cleared means the next save tries the copy again.
    if (!bytes) throw std::runtime_error("cannot keep the unreadable settings file: " + bytes.error().text);
    try {
        write_file_atomic(copy, bytes.value());
    } catch (const std::exception& failure) {
        throw std::runtime_error(std::string("cannot keep the unreadable settings file: ") + failure.what());
    }
    std::clog << "The settings file could not be read; it was kept as " << path_text(copy)
              << " and defaults are used.\n";
    kept_copy = std::move(copy);
    // The name is cleared only after the copy succeeded, so the copy is made once per bad file.
    unusable_file.clear();
}

Json ConfigStore::snapshot() const {
    std::lock_guard guard(lock);
    return config_data;
}

Json ConfigStore::get(std::string_view key) const {
    std::lock_guard guard(lock);
    auto found = config_data.find(std::string(key));
    return found == config_data.end() ? Json() : *found;
}

void ConfigStore::save_locked() {
    keep_unusable_file_locked();
    write_file_atomic(config_path, dump_json(config_data) + "\n");
}

void ConfigStore::save() {
    std::lock_guard guard(lock);
    save_locked();
}

void ConfigStore::set_and_save(std::string_view key, Json value) {
    std::lock_guard guard(lock);
    // The value is set in memory before the save, so it stays set even when the save throws.
    config_data[std::string(key)] = std::move(value);
    save_locked();
}

void ConfigStore::update(const std::function<void(Json&)>& change) {
    std::lock_guard guard(lock);
    // The change runs under the store's lock and stays in memory even if the save then throws.
    change(config_data);
    save_locked();
}

}  // namespace velmora
