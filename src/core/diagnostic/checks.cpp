/*
 * Builds the diagnostic page's rows for DirectX, the Visual C++ runtimes in each architecture and
 * UAC. It reads the registry through the given Registry and resolves labels through the text
 * catalogue. Visual C++ versions are pooled from the runtime registry keys and the uninstall list,
 * whose scan SystemChecks caches behind a mutex with an age limit. Each row carries an action,
 * dispatched through run_check_action, that either opens a URL or runs the runtime installer.
 */
#include "core/diagnostic/checks.h"

#include <chrono>

#include "core/app/texts.h"
#include "core/diagnostic/versions.h"

namespace velmora {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

template <typename Parts>
bool contains_any(std::string_view text, const Parts& parts) {
    for (std::string_view part : parts) {
        if (contains(text, part)) return true;
    }
    return false;
}

constexpr std::string_view X64_TOKENS[] = {"x64", "x 64", "64-bit", "64 bit", "(64)"};
constexpr std::string_view ITANIUM_TOKENS[] = {"ia64", "itanium"};
constexpr std::string_view CURRENT_FAMILY_TOKENS[] = {"2015", "2017", "2019", "2022", "v14"};

}  // namespace

void run_check_action(const CheckAction& action, CheckActionHandler& handler) {
    switch (action.kind) {
        // Each kind reads only its own fields: a URL action ignores arch, and an installer action
        // ignores url.
        case CheckAction::Kind::open_url: handler.open_url(action.url, action.label); break;
        case CheckAction::Kind::run_vc_runtime_installer: handler.run_vc_runtime_installer(action.label, action.arch); break;
    }
}

std::optional<RegistryValue> read_registry(Registry& registry, RegistryHive root, std::string_view path,
                                           std::string_view name, RegistryView view) {
    auto value = read_registry_value(registry, root, path, name, view);
    if (!value) return std::nullopt;
    return std::move(*value);
}

// Text and number values convert directly. A multi-string value is joined with single spaces, so
// {"a", "b"} gives "a b". Any other type gives an empty string.
std::string registry_value_text(const RegistryValue& value) {
    if (value.is_text()) return value.text;
    if (value.is_number()) return std::to_string(value.number);
    if (value.type == RegistryType::multi_string) {
        std::string joined;
        for (const std::string& item : value.strings) {
            if (!joined.empty()) joined += ' ';
            joined += item;
        }
        return joined;
    }
    return {};
}

DirectxState check_directx(Registry& registry, std::string_view lang) {
    const auto version = read_registry(registry, RegistryHive::local_machine, DIRECTX_KEY, "Version");
    const std::string text = version ? registry_value_text(*version) : std::string();
    // An empty Version value counts the same as a missing one, and the row then shows the "to
    // install" text in both places.
    if (!text.empty()) return {text, "good", t(lang, "installed")};
    return {t(lang, "to_install"), "warn", t(lang, "to_install")};
}

bool is_legacy_vc_equivalent_current(std::string_view label, std::string_view version) {
    // Only the 2010 runtime has this rule: any parsable version from 10.0.40219 up counts as
    // current, whatever target the table holds.
    if (label != "2010") return false;
    const auto installed = normalize_version(version);
    return installed && compare_versions(*installed, {10, 0, 40219}) >= 0;
}

std::optional<std::string> get_vc_target_version(std::string_view label, std::string_view arch) {
    for (const VcRuntimeTarget& target : VC_RUNTIME_TARGETS) {
        if (target.label != label) continue;
        // An architecture-specific version is preferred, and the shared "both" version is the
        // fallback. An arch other than x86 or x64 can only use "both".
        const std::string_view own = arch == "x86" ? target.x86 : arch == "x64" ? target.x64 : std::string_view();
        if (!own.empty()) return std::string(own);
        if (!target.both.empty()) return std::string(target.both);
        // Only the first target with a matching label is consulted.
        return std::nullopt;
    }
    return std::nullopt;
}

VcRuntimeState check_vc_runtime_version(Registry& registry, std::string_view lang, std::string_view arch,
                                        std::string_view key_version, std::string_view label,
                                        const std::vector<UninstallEntry>& uninstall_entries) {
    // For example, key_version "14.0" and arch "x64" give
    // SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64.
    const std::string key = "SOFTWARE\\Microsoft\\VisualStudio\\" + std::string(key_version) + "\\VC\\Runtimes\\" +
                            std::string(arch);
    std::vector<std::string> candidates;
    for (RegistryView view : {RegistryView::view_64, RegistryView::view_32}) {
        const auto installed = read_registry(registry, RegistryHive::local_machine, key, "Installed", view);
        // Both registry views are read, and a view counts only when its Installed value is exactly
        // 1.
        if (!installed || installed->as_number() != 1u) continue;
        const auto version = read_registry(registry, RegistryHive::local_machine, key, "Version", view);
        if (!version) continue;
        std::string text = registry_value_text(*version);
        if (!text.empty()) candidates.push_back(std::move(text));
    }
    // Uninstall matches join the candidates. An entry without a DisplayVersion contributes its
    // display name instead.
    for (std::string& found : find_vc_uninstall_versions(label, arch, uninstall_entries)) {
        candidates.push_back(std::move(found));
    }

    const auto installed = best_version(candidates);
    if (!installed) return {t(lang, "to_install"), "warn", t(lang, "download"), t(lang, "to_install")};

    const auto target = get_vc_target_version(label, arch);
    const auto installed_version = normalize_version(*installed);
    // The 2010 rule runs before the target comparison, so such an install reads as up to date even
    // when a newer target is listed.
    if (installed_version && is_legacy_vc_equivalent_current(label, *installed)) {
        return {*installed, "good", t(lang, "download"), t(lang, "up_to_date")};
    }
    const auto target_version = target ? normalize_version(*target) : std::nullopt;
    if (installed_version && target_version) {
        if (compare_versions(*installed_version, *target_version) < 0) {
            // The value shows both versions, for example "10.0.1  ->  10.0.2", with the update
            // action.
            return {*installed + "  ->  " + *target, "warn", t(lang, "update"), t(lang, "update_available")};
        }
        return {*installed, "good", t(lang, "download"), t(lang, "up_to_date")};
    }
    // When either version fails to parse or no target exists, the runtime is reported only as
    // installed, in the good colour.
    return {*installed, "good", t(lang, "download"), t(lang, "installed")};
}

void iter_uninstall_entries(Registry& registry, const std::function<void(UninstallEntry)>& yield) {
    // Both hives are read for every uninstall path. A failure to open or read any key skips just
    // that key or subkey.
    for (RegistryHive root : {RegistryHive::local_machine, RegistryHive::current_user}) {
        for (std::string_view path : UNINSTALL_PATHS) {
            auto parent = registry.open_key(root, path, RegistryView::own);
            if (!parent) continue;
            auto info = (*parent)->info();
            if (!info) continue;
            // Subkeys are enumerated by index up to the count read once before the loop.
            for (std::uint32_t index = 0; index < info->subkey_count; ++index) {
                auto name = (*parent)->subkey_name(index);
                if (!name) continue;
                auto entry_key = registry.open_key(root, std::string(path) + "\\" + *name, RegistryView::own);
                if (!entry_key) continue;
                auto display_name = (*entry_key)->value("DisplayName");
                // Entries with a missing or empty DisplayName are not yielded. A missing or empty
                // DisplayVersion leaves display_version empty.
                if (!display_name) continue;
                std::string name_text = registry_value_text(*display_name);
                if (name_text.empty()) continue;
                UninstallEntry entry{std::move(name_text), std::nullopt};
                if (auto display_version = (*entry_key)->value("DisplayVersion")) {
                    std::string version_text = registry_value_text(*display_version);
                    if (!version_text.empty()) entry.display_version = std::move(version_text);
                }
                yield(std::move(entry));
            }
        }
    }
}

bool vc_label_matches(std::string_view label, std::string_view lowered_name) {
    // The combined 2015-2022 family matches any of its year tokens or "v14". Other labels, such as
    // "2010", must appear literally in the name.
    if (label == "2015-2022") return contains_any(lowered_name, CURRENT_FAMILY_TOKENS);
    return contains(lowered_name, label);
}

bool vc_arch_matches(std::string_view arch, std::string_view lowered_name) {
    const bool x64 = contains_any(lowered_name, X64_TOKENS);
    if (arch == "x64") return x64;
    // x86 means the name carries no 64-bit marker and no Itanium marker. Any other arch matches
    // nothing.
    if (arch == "x86") return !x64 && !contains_any(lowered_name, ITANIUM_TOKENS);
    return false;
}

std::vector<std::string> find_vc_uninstall_versions(std::string_view label, std::string_view arch,
                                                    const std::vector<UninstallEntry>& entries) {
    std::vector<std::string> versions;
    for (const UninstallEntry& entry : entries) {
        const std::string lowered = lower_ascii(entry.display_name);
        // The name is lower-cased first, because the label and arch tokens are lower case. A name
        // must mention "visual c++" and match both the label and the arch.
        if (!contains(lowered, "visual c++") || !vc_label_matches(label, lowered) || !vc_arch_matches(arch, lowered)) {
            continue;
        }
        versions.push_back(entry.display_version ? *entry.display_version : entry.display_name);
    }
    return versions;
}

std::optional<RegistryValue> get_uac_value(Registry& registry) {
    return read_registry(registry, RegistryHive::local_machine, UAC_POLICY_KEY, "EnableLUA");
}

UacState check_uac(Registry& registry, std::string_view lang) {
    const auto enable_lua = get_uac_value(registry);
    const auto consent = read_registry(registry, RegistryHive::local_machine, UAC_POLICY_KEY,
                                       "ConsentPromptBehaviorAdmin");
    const std::optional<std::uint64_t> lua = enable_lua ? enable_lua->as_number() : std::nullopt;
    // Comparing the optional with 0u or 1u is false when the value is missing or not a number, so
    // those cases fall through to "unknown".
    if (lua == 0u) return {t(lang, "uac_disabled_user_setting"), "accent"};
    if (lua == 1u) {
        // Only an explicit ConsentPromptBehaviorAdmin of 0 means no prompt. A missing value with
        // EnableLUA 1 reads as active.
        if (consent && consent->as_number() == 0u) return {t(lang, "uac_enabled_no_prompt"), "accent"};
        return {t(lang, "active"), "good"};
    }
    return {t(lang, "unknown"), "muted"};
}

double steady_clock_seconds() {
    // Only differences between readings mean anything, since the steady clock's epoch is
    // unspecified.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

SystemChecks::SystemChecks(Registry& registry, MonotonicClock clock) : registry_(registry), clock(std::move(clock)) {}

std::vector<UninstallEntry> SystemChecks::get_vc_uninstall_entries(bool force, double max_age) {
    {
        std::lock_guard lock(cache_mutex);
        // A cached list is reused while its age is at most max_age; force skips the cache.
        if (!force && _vc_uninstall_cache && clock() - _vc_uninstall_cache_time <= max_age) {
            return *_vc_uninstall_cache;
        }
    }
    // The scan is the slow part; it runs unlocked so that emptying the cache never waits for it.
    std::vector<UninstallEntry> entries;
    iter_uninstall_entries(registry_, [&](UninstallEntry entry) { entries.push_back(std::move(entry)); });
    // The timestamp is taken after the scan, so the cache's age is counted from when the scan
    // finished. Two callers that both miss the cache both scan, and the later write is the one
    // kept.
    const double read_at = clock();
    std::lock_guard lock(cache_mutex);
    _vc_uninstall_cache = entries;
    _vc_uninstall_cache_time = read_at;
    return entries;
}

void SystemChecks::clear_vc_uninstall_cache() {
    std::lock_guard lock(cache_mutex);
    _vc_uninstall_cache.reset();
    // Emptying the optional is enough to force a rescan; the time is reset alongside it.
    _vc_uninstall_cache_time = 0;
}

std::vector<CheckRow> SystemChecks::get_system_checks(std::string_view lang, bool force, double max_age) {
    std::vector<CheckRow> rows;
    const DirectxState directx = check_directx(registry_, lang);
    rows.push_back({t(lang, "directx"), directx.value, directx.colour,
                    {CheckAction::Kind::open_url, DIRECTX_DOWNLOAD_URL, DIRECTX_DOWNLOAD_LABEL, {}},
                    t(lang, "download"), directx.status});

    // The uninstall list is fetched once and shared by every Visual C++ row.
    const std::vector<UninstallEntry> entries = get_vc_uninstall_entries(force, max_age);
    // Rows follow table order: DirectX first, then each runtime item in every architecture of
    // VC_RUNTIME_ARCHS.
    for (const VcRuntimeItem& item : VC_RUNTIME_ITEMS) {
        for (std::string_view arch : VC_RUNTIME_ARCHS) {
            VcRuntimeState state = check_vc_runtime_version(registry_, lang, arch, item.key_version, item.label, entries);
            rows.push_back({"Visual C++ " + std::string(item.label) + " " + std::string(arch), std::move(state.value),
                            std::move(state.colour),
                            {CheckAction::Kind::run_vc_runtime_installer, {}, std::string(item.label), std::string(arch)},
                            std::move(state.action_text), std::move(state.status)});
        }
    }
    return rows;
}

}  // namespace velmora
