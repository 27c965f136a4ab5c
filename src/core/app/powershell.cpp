/*
 * Builds PowerShell text: single-quoted literals, the Base64 UTF-16LE form that -EncodedCommand
 * takes, and two carrier commands that run a whole script. Scripts are either gzip-packed into
 * Base64 for unpack_command, or left in a file that payload_file_command hashes before running it.
 * The helpers in the anonymous namespace convert between UTF-8 and UTF-16LE. Encoding first
 * replaces invalid UTF-8, while decoding is strict, so decode_command only gives back well-formed
 * text.
 */
#include "core/app/powershell.h"

#include "core/app/crypto.h"
#include "core/app/format.h"
#include "core/app/gzip.h"

namespace velmora {

namespace {
// The length of the single-quote character at `text[i]`, or 0. PowerShell's
// tokenizer treats the typographic quotes U+2018–U+201B (UTF-8 E2 80 98–9B)
// exactly as the ASCII apostrophe.
std::size_t quote_length(std::string_view text, std::size_t i) {
    if (text[i] == '\'') return 1;
    // Needs all three bytes; a truncated E2 80 at the end is copied as ordinary bytes.
    if (i + 2 < text.size() && static_cast<unsigned char>(text[i]) == 0xE2 &&
        static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[i + 2]);
        if (third >= 0x98 && third <= 0x9B) return 3;
    }
    return 0;
}

// The next code point of valid UTF-8 at `i`, moving `i` past it.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // 0x3F >> extra masks the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two-, three- and
    // four-byte forms.
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    // The bound stops at the end of the text, so a cut sequence is not read past it.
    for (int k = 1; k <= extra && i + k < text.size(); ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += 1 + extra;
    return cp;
}

void put_utf16le(std::string& out, char16_t unit) {
    // Low byte first, as little-endian order needs.
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
}

void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf16le_bytes(std::string_view utf8) {
    // Invalid bytes become U+FFFD first, so next_code_point only sees well-formed sequences.
    const std::string text = decode_utf8_replace(utf8);
    std::string out;
    // Each UTF-8 byte yields at most two output bytes, so this reserve covers the whole result.
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
        if (cp < 0x10000) {
            put_utf16le(out, static_cast<char16_t>(cp));
        } else {
            // Example: U+1F600 gives v = 0xF600 and so the pair D83D DE00.
            const char32_t v = cp - 0x10000;
            put_utf16le(out, static_cast<char16_t>(0xD800 + (v >> 10)));
            put_utf16le(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

// Strict UTF-16LE: an unpaired surrogate is not text.
std::optional<std::string> utf8_from_utf16le(std::string_view bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit_at = [&](std::size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char16_t unit = unit_at(i);
        // A low surrogate without a high one before it is rejected.
        if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // A high surrogate needs two more bytes for its low partner.
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char16_t low = unit_at(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            put_utf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
            continue;
        }
        put_utf8(out, unit);
    }
    return out;
}

// Set first by both carrier commands; a host without a console keeps its encoding.
constexpr std::string_view UTF8_OUTPUT = "try{[Console]::OutputEncoding=[Text.Encoding]::UTF8}catch{};";

}  // namespace

// Example: it's becomes 'it''s'; a typographic quote is doubled as its own three bytes.
std::string ps_quote(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back('\'');
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t quote = quote_length(value, i);
        if (quote == 0) {
            out.push_back(value[i++]);
            continue;
        }
        out.append(value.substr(i, quote));
        out.append(value.substr(i, quote));
        i += quote;
    }
    out.push_back('\'');
    return out;
}

std::string encode_command(std::string_view script) {
    return base64_encode(utf16le_bytes(script));
}

std::optional<std::string> decode_command(std::string_view encoded) {
    const auto bytes = base64_decode(encoded);
    // Invalid Base64 or malformed UTF-16LE both give none.
    if (!bytes) return std::nullopt;
    return utf8_from_utf16le(*bytes);
}

std::string pack_script(std::string_view script) {
    return base64_encode(gzip_compress(script));
}

std::optional<std::string> unpack_script(std::string_view payload) {
    const auto compressed = base64_decode(payload);
    if (!compressed) return std::nullopt;
    // None when the Base64 or the gzip stream is damaged.
    return gzip_decompress(*compressed);
}

std::string unpack_command(std::string_view payload) {
    std::string command(UTF8_OUTPUT);
    // The unary comma wraps the byte array so New-Object passes it as a single constructor
    // argument; Base64 holds no quote characters, so ps_quote doubles nothing here.
    command += "$m=New-Object IO.MemoryStream(,[Convert]::FromBase64String(" + ps_quote(payload) + "));";
    command += "$g=New-Object IO.Compression.GZipStream($m,[IO.Compression.CompressionMode]::Decompress);";
    // Decoding as UTF-8 matches pack_script, which compresses the script's UTF-8 bytes.
    command += "$r=New-Object IO.StreamReader($g,[Text.Encoding]::UTF8);$t=$r.ReadToEnd();$r.Dispose();";
    command += "& ([ScriptBlock]::Create($t))";
    return command;
}

std::string payload_file_command(std::string_view path, std::string_view sha256_hex) {
    std::string command(UTF8_OUTPUT);
    // One read: the digest is taken of the very bytes that run.
    command += "$b=[IO.File]::ReadAllBytes(" + ps_quote(path) + ");";
    command += "$a=[Security.Cryptography.SHA256]::Create();";
    // BitConverter gives dash-separated upper-case hex (AB-01 becomes AB01 once the dashes go);
    // -ne compares case-insensitively, so a lower-case sha256_hex also matches.
    command += "$h=[BitConverter]::ToString($a.ComputeHash($b)).Replace('-','');";
    // A mismatch exits before any byte of the file runs.
    command += "if($h -ne " + ps_quote(sha256_hex) + "){exit " + std::to_string(PAYLOAD_MISMATCH_EXIT_CODE) + "};";
    // Decodes the same byte array that was hashed.
    command += "& ([ScriptBlock]::Create([Text.Encoding]::UTF8.GetString($b)))";
    return command;
}

}  // namespace velmora
