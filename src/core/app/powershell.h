#pragma once

// PowerShell text the program generates: quoting of inserted values, the
// -EncodedCommand form, and the commands that carry a whole script to an
// elevated PowerShell (packed inline, or through a payload file checked by digest).

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// `value` as a PowerShell single-quoted literal: every character that PowerShell
// reads as a single quote (' and U+2018 to U+201B) doubled, between two quotes.
// Invalid UTF-8 is kept byte for byte.
std::string ps_quote(std::string_view value);

// `script` as `powershell -EncodedCommand` takes it: its UTF-16LE text in Base64.
// Invalid UTF-8 becomes U+FFFD.
std::string encode_command(std::string_view script);
// The reverse (for tests and fakes): none unless `encoded` is Base64 of UTF-16LE.
std::optional<std::string> decode_command(std::string_view encoded);

// A script packed to travel on a command line: its UTF-8 text gzip-compressed,
// in Base64.
std::string pack_script(std::string_view script);
// The reverse: none when `payload` is not a packed script.
std::optional<std::string> unpack_script(std::string_view payload);

// The one-line command that unpacks `payload` (from pack_script) with .NET's
// GZipStream and runs the text as a script block, after switching the console
// output to UTF-8 so that error text in any language reaches us intact. The
// payload is its only single-quoted literal.
std::string unpack_command(std::string_view payload);

// Exit code of a payload-file command whose file did not match its digest.
inline constexpr int PAYLOAD_MISMATCH_EXIT_CODE = 5;

// The one-line command that reads the payload file `path` once, and runs its
// UTF-8 text as a script block only when the SHA-256 of the bytes read is
// `sha256_hex` (else it exits 5): whoever can write the user's temporary folder
// cannot change what runs elevated. Output is switched to UTF-8 as above.
std::string payload_file_command(std::string_view path, std::string_view sha256_hex);

}  // namespace velmora
