/*
 * Builds the language catalogue once from every feature's block and answers key lookups with a
 * fallback to French. build_catalogue copies each block's rows into a "fr" and an "en" table.
 * TEXTS caches the result in a function-local static. Both t overloads resolve a key through the
 * chosen language's table, then the French one.
 */
#include "core/app/texts.h"

namespace velmora {

namespace {

// Feature catalogues register here, one line each.
std::vector<TextBlock> all_blocks() {
    return {
        texts_shell(),
        texts_diagnostic(),
        texts_processes(),
        texts_public_location(),
        texts_sysinfo(),
        texts_pdf_tools(),
        texts_tools(),
        texts_internet_switch(),
        texts_online(),
        texts_network(),
        texts_ip_config(),
    };
}

std::map<std::string, TextTable, std::less<>> build_catalogue() {
    std::map<std::string, TextTable, std::less<>> catalogue;
    auto& fr = catalogue["fr"];
    auto& en = catalogue["en"];
    for (const TextBlock& block : all_blocks()) {
        for (std::size_t i = 0; i < block.count; ++i) {
            const TextEntry& e = block.entries[i];
            fr[e.key] = e.fr;
            // A null or empty English text leaves the key out of "en", so lookups in English fall
            // back to French. A key repeated in a later block overwrites the earlier one in both
            // tables.
            if (e.en && *e.en) en[e.key] = e.en;
        }
    }
    return catalogue;
}

}  // namespace

const std::map<std::string, TextTable, std::less<>>& TEXTS() {
    // This is initialised once, on first use; C++ makes that initialisation thread-safe.
    static const auto catalogue = build_catalogue();
    return catalogue;
}

bool is_catalogue_language(std::string_view lang) { return TEXTS().find(lang) != TEXTS().end(); }

std::string t(std::string_view lang, std::string_view key) { return t(TEXTS(), lang, key); }

std::string t(const std::map<std::string, TextTable, std::less<>>& catalogue, std::string_view lang,
              std::string_view key) {
    auto table = catalogue.find(lang);
    // This dereferences without checking, so every catalogue passed in must contain "fr".
    const auto& fr = catalogue.find("fr")->second;
    const TextTable& chosen = table == catalogue.end() ? fr : table->second;
    if (auto hit = chosen.find(key); hit != chosen.end()) return hit->second;
    if (auto hit = fr.find(key); hit != fr.end()) return hit->second;
    return std::string(key);
}

std::string format_text(std::string text, const std::vector<std::pair<std::string, std::string>>& values) {
    for (const auto& [name, value] : values) {
        const std::string marker = "{" + name + "}";
        // The search resumes after the inserted value, so a value that contains its own marker is
        // not replaced again. For example, "{n} of {n}" with n = "3" gives "3 of 3".
        for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + value.size())) {
            text.replace(at, marker.size(), value);
        }
    }
    return text;
}

}  // namespace velmora
