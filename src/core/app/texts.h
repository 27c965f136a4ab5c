#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One catalogue row: a key and its French and English texts. An empty English
// text means the key exists only in French.
struct TextEntry {
    const char* key;
    const char* fr;
    const char* en;
};

using TextTable = std::map<std::string, std::string, std::less<>>;

// The whole catalogue: language code -> key -> text.
const std::map<std::string, TextTable, std::less<>>& TEXTS();

// The text of `key` in `lang`: an unknown language uses French, a key missing in
// that language uses its French text, a key missing in French is returned as is.
std::string t(std::string_view lang, std::string_view key);
// The same lookup over any catalogue (must hold a "fr" table).
std::string t(const std::map<std::string, TextTable, std::less<>>& catalogue, std::string_view lang,
              std::string_view key);

// Fills "{name}" style placeholders.
std::string format_text(std::string text, const std::vector<std::pair<std::string, std::string>>& values);

// Whether `lang` has a table of its own ("fr", "en").
bool is_catalogue_language(std::string_view lang);

// Picks the inline French/English pair: French when lang is "fr", English otherwise.
inline const char* fr_en(std::string_view lang, const char* fr, const char* en) { return lang == "fr" ? fr : en; }

// Feature catalogues, each in its feature's folder, gathered by TEXTS().
struct TextBlock {
    const TextEntry* entries;
    std::size_t count;
};
TextBlock texts_shell();
TextBlock texts_diagnostic();
TextBlock texts_processes();
TextBlock texts_public_location();
TextBlock texts_sysinfo();
TextBlock texts_pdf_tools();
TextBlock texts_tools();
TextBlock texts_internet_switch();
TextBlock texts_online();
TextBlock texts_network();
TextBlock texts_ip_config();

}  // namespace velmora
