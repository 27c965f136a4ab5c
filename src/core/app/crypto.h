#pragma once

// Digests (SHA-256, SHA-1) and Base64 for the core. Implemented per platform by the velmora_crypto
// library (src/os/crypto_linux.cpp over OpenSSL's libcrypto, src/os/crypto_win.cpp
// over CNG and crypt32), which the core links; this header names no platform type.

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The SHA-256 digest of `bytes` as 64 upper-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);
// The SHA-1 digest of `bytes` as 40 lower-case hexadecimal digits (a name
// digest, not a security check).
std::string sha1_hex(std::string_view bytes);

// Standard Base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string base64_encode(std::string_view bytes);
// The bytes of a Base64 text; none when it is not one (bad character or length).
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace velmora
