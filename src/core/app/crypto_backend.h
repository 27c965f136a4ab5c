#pragma once

// What the platform's crypto library provides to core/app/crypto.cpp; nothing
// else includes this. Each function throws std::runtime_error when the
// platform's implementation fails.

#include <string>
#include <string_view>

namespace velmora::crypto_backend {

// The 32 bytes of the SHA-256 digest.
std::string sha256(std::string_view bytes);
// The 20 bytes of the SHA-1 digest.
std::string sha1(std::string_view bytes);
// Base64 without line breaks.
std::string base64_encode(std::string_view bytes);
// The bytes of a text already checked to be well-formed Base64 (alphabet,
// length a multiple of 4, padding only at the end).
std::string base64_decode(std::string_view text);

}  // namespace velmora::crypto_backend
