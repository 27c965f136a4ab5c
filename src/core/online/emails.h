#pragma once

// The e-mail copier's rules: which stored values come back, which are saved,
// and how pasted text is cleaned.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/json_fwd.h"

namespace velmora::online {

// A fictitious address (the .example domain is reserved) shown in empty rows.
inline constexpr const char* EXAMPLE_EMAIL = "prenom.nom@exemple.example";
// One example row, then eight rows whose empty text falls back to the example.
inline constexpr std::array<const char*, 9> EMAIL_PLACEHOLDERS = {EXAMPLE_EMAIL, "", "", "", "", "", "", "", ""};
// The longest value a field holds (the longest e-mail address a mail server accepts).
inline constexpr std::size_t EMAIL_FIELD_LIMIT = 320;

// The placeholder a row shows: `text`, or EXAMPLE_EMAIL when it is empty.
std::string placeholder_or_example(std::string_view text);

// The rows the settings' `emails` value gives: its first MAX_EMAIL_ROWS text
// items exactly as stored; other items are skipped, and a value that is not a
// list gives none.
std::vector<std::string> restore_emails(const Json& stored);

// What a save stores: the values in row order without empty ones and without
// exact repeats (case counts).
std::vector<std::string> emails_to_save(const std::vector<std::string>& values);

// Pasted text as it goes into a field: blanks and control characters at both
// ends dropped, each inner run of control characters (line breaks, tabs)
// turned into one space, invalid UTF-8 replaced, cut to EMAIL_FIELD_LIMIT code
// points.
std::string clean_pasted_text(std::string_view text);

}  // namespace velmora::online
