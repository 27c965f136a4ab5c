/*
 * Turns the backend's raw digests into hexadecimal text, and checks the strict Base64 form before
 * the backend decodes, so every platform's decoder only sees texts that pass one test.
 */
#include "core/app/crypto.h"

#include "core/app/crypto_backend.h"

namespace velmora {

namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Two digits per byte, high half first: byte 0xA7 gives 'A' then '7' from the upper-case table.
std::string hex_of(const std::string& digest, const char* digits) {
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (char c : digest) {
        const auto byte = static_cast<unsigned char>(c);
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

bool base64_alphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    return hex_of(crypto_backend::sha256(bytes), HEX_DIGITS);
}

std::string sha1_hex(std::string_view bytes) {
    return hex_of(crypto_backend::sha1(bytes), "0123456789abcdef");
}

std::string base64_encode(std::string_view bytes) {
    if (bytes.empty()) return {};
    return crypto_backend::base64_encode(bytes);
}

std::optional<std::string> base64_decode(std::string_view text) {
    // Base64 comes in groups of four, so a three-character text fails here; an empty text decodes
    // to no bytes.
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return std::string();
    // The platforms' decoders differ in what they forgive (white space, stray
    // characters), so the strict form is checked once here.
    std::size_t padding = 0;
    // Only the last two characters may be '=': for "QQ==" padding is 2 and just "QQ" meets the
    // alphabet test, so an earlier '=' fails it.
    if (text.back() == '=') ++padding;
    if (text[text.size() - 2] == '=') ++padding;
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        if (!base64_alphabet(text[i])) return std::nullopt;
    }
    return crypto_backend::base64_decode(text);
}

}  // namespace velmora
