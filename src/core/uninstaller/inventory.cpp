/*
 * Gathers installed programs from the registry's uninstall keys, current user then machine and in
 * each the 64-bit then the 32-bit view, and from the Store package list PowerShell prints as JSON.
 * It then attaches icons and sorts the list by case-folded name. Registry entries that repeat the
 * same name, command and location are kept once, the first one seen. WindowsPrograms::uninstall
 * sends Store packages and classic programs to their own uninstall routines.
 */
#include "core/uninstaller/inventory.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <tuple>

#include "core/app/case_folding.h"
#include "core/app/json_fwd.h"
#include "core/app/launcher.h"
#include "core/app/platform.h"
#include "core/app/text_util.h"
#include "core/registry/registry.h"
#include "core/uninstaller/commands.h"

namespace velmora::uninstaller {

namespace {

// A value as text: texts as they are, numbers in decimal, lists joined by a blank.
std::optional<std::string> value_text(const RegistryKey& key, std::string_view name) {
    const auto value = key.value(name);
    if (!value) return std::nullopt;
    if (auto text = value->as_text()) return text;
    if (auto number = value->as_number()) return std::to_string(*number);
    if (value->type == RegistryType::multi_string) {
        std::string joined;
        // Items are joined with single blanks; an empty list gives "", a present value, not
        // nullopt.
        for (const std::string& item : value->strings) joined += (joined.empty() ? "" : " ") + item;
        return joined;
    }
    return std::nullopt;
}

// Whether a value is there and "true": a non-zero number, a non-empty text,
// list or byte string.
bool value_set(const RegistryKey& key, std::string_view name) {
    const auto value = key.value(name);
    if (!value) return false;
    if (auto number = value->as_number()) return *number != 0;
    if (auto text = value->as_text()) return !text->empty();
    if (value->type == RegistryType::multi_string) return !value->strings.empty();
    // Any other type counts as set when it holds at least one byte.
    return !value->bytes.empty();
}

std::string json_text(const Json& object, const char* key) {
    const auto found = object.find(key);
    // A missing or null key gives "", so every field of a record is a plain string.
    if (found == object.end() || found->is_null()) return {};
    if (found->is_string()) return found->get<std::string>();
    // A value that is not a string keeps its JSON text, e.g. the number 5 becomes "5".
    return found->dump();
}

}  // namespace

void sort_inventory(std::vector<ProgramRecord>& records) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(records.size());
    // Each name is case-folded once here rather than in every comparison; the stable sort keeps
    // the gathering order among equal names.
    for (std::size_t i = 0; i < records.size(); ++i) keys.emplace_back(casefold(records[i].name), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ProgramRecord> sorted;
    sorted.reserve(records.size());
    for (const auto& key : keys) sorted.push_back(std::move(records[key.second]));
    records = std::move(sorted);
}

std::vector<ProgramRecord> classic_programs(Registry& registry, const CancelToken& cancel) {
    std::vector<ProgramRecord> records;
    // Since the current user's 64-bit view is read first, its entry is the one kept when the same
    // program also shows in another hive or view.
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    const std::pair<RegistryHive, const char*> hives[] = {{RegistryHive::current_user, SCOPE_USER},
                                                          {RegistryHive::local_machine, SCOPE_MACHINE}};
    for (const auto& [hive, label] : hives) {
        for (RegistryView view : {RegistryView::view_64, RegistryView::view_32}) {
            auto root = registry.open_key(hive, UNINSTALL, view);
            // A hive or view without the uninstall key is skipped.
            if (!root) continue;
            const auto info = (*root)->info();
            if (!info) continue;
            for (std::uint32_t index = 0; index < info->subkey_count; ++index) {
                // A cancel returns only the records gathered so far.
                if (cancel.cancelled()) return records;
                const auto subkey = (*root)->subkey_name(index);
                if (!subkey) continue;
                auto entry = registry.open_key(hive, std::string(UNINSTALL) + "\\" + *subkey, view);
                if (!entry) continue;
                const RegistryKey& key = **entry;
                const std::string name = value_text(key, "DisplayName").value_or("");
                // Entries without a display name, marked SystemComponent, or naming a
                // ParentKeyName are left out.
                if (name.empty() || value_set(key, "SystemComponent") || value_set(key, "ParentKeyName")) continue;
                ProgramRecord record;
                record.name = name;
                record.command = value_text(key, "UninstallString").value_or("");
                record.location = value_text(key, "InstallLocation").value_or("");
                // The duplicate test runs before the remaining values are read, so a duplicate
                // costs no further lookups.
                if (!seen.emplace(record.name, record.command, record.location).second) continue;
                record.version = value_text(key, "DisplayVersion").value_or("");
                record.publisher = value_text(key, "Publisher").value_or("");
                record.scope = label;
                record.kind = KIND_DESKTOP;
                record.icon = value_text(key, "DisplayIcon").value_or("");
                record.key = *subkey;
                record.hive = label;
                record.view = registry_view_flag(view);
                records.push_back(std::move(record));
            }
        }
    }
    return records;
}

std::vector<ProgramRecord> parse_store_packages(std::string_view json) {
    std::string text = trimmed(json);
    // PowerShell's UTF-8 console encoding may start the output with a byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text = trimmed(text.substr(3));
    // Empty output gives an empty list with no parse attempt.
    if (text.empty()) return {};
    Json parsed;
    try {
        parsed = Json::parse(text);
    } catch (const std::exception& e) {
        // A parse failure is thrown again as runtime_error carrying the parser's message.
        throw std::runtime_error(e.what());
    }
    // ConvertTo-Json prints a single package as an object rather than an array, so it is wrapped
    // to be handled the same way.
    if (parsed.is_object()) parsed = Json::array({parsed});
    if (!parsed.is_array()) throw std::runtime_error("unexpected Store inventory: " + utf8_prefix(text, 80));
    std::vector<ProgramRecord> records;
    for (const Json& package : parsed) {
        // Array items that are not objects are skipped.
        if (!package.is_object()) continue;
        ProgramRecord record;
        record.name = json_text(package, "Name");
        record.version = json_text(package, "Version");
        record.publisher = json_text(package, "Publisher");
        record.scope = SCOPE_STORE;
        record.location = json_text(package, "InstallLocation");
        record.kind = KIND_APPX;
        record.package = json_text(package, "PackageFullName");
        records.push_back(std::move(record));
    }
    return records;
}

std::vector<ProgramRecord> store_packages(Launcher& launcher, const CancelToken& cancel) {
    LaunchOptions options;
    options.stdout_mode = StreamMode::capture;
    options.stderr_mode = StreamMode::capture;
    options.timeout = STORE_TIMEOUT_S;
    options.cancel = cancel;
    const RunResult result = launcher.run_hidden(powershell_command(store_inventory_script()), options);
    // A non-zero exit throws STORE_UNAVAILABLE followed by the last 300 characters of the error
    // output.
    if (result.exit_code != 0) throw std::runtime_error(STORE_UNAVAILABLE + text_tail(result.err, 300));
    return parse_store_packages(result.out);
}

std::vector<ProgramRecord> WindowsPrograms::inventory(const CancelToken& cancel) {
    std::vector<ProgramRecord> records = classic_programs(parts.registry, cancel);
    // A failure here throws out of inventory, and the classic programs already gathered are lost
    // with it.
    std::vector<ProgramRecord> store = store_packages(parts.launcher, cancel);
    records.insert(records.end(), std::make_move_iterator(store.begin()), std::make_move_iterator(store.end()));
    const ProgramIcons icons(parts.codec, parts.native_icons);
    for (ProgramRecord& record : records) {
        // A cancel during icon loading returns an empty list, whereas a cancel during the registry
        // scan still goes on to the Store query.
        if (cancel.cancelled()) return {};
        record.icon_png = icons.icon_png(record.icon);
        // The package's logo is the fallback, used only for a Store package without a usable icon
        // and only when manifests are available.
        if (!record.icon_png && record.is_appx() && parts.manifests)
            record.icon_png = store_logo_png(path_from_utf8(record.location), *parts.manifests, icons);
    }
    sort_inventory(records);
    return records;
}

int WindowsPrograms::uninstall(const ProgramRecord& app, const CancelToken& cancel) {
    // The record's kind alone chooses the path: Store packages by package full name, everything
    // else through its uninstall command.
    if (app.is_appx()) return uninstall_appx(app, parts.launcher, cancel);
    return uninstall_classic(app, parts.launcher, parts.environment, parts.system_dir, cancel);
}

}  // namespace velmora::uninstaller
