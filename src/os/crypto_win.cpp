// SHA-256 and SHA-1 through CNG (bcrypt) and Base64 through crypt32.
// windows.h first: the other two take its types.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <algorithm>
#include <stdexcept>

#include "core/app/crypto_backend.h"

namespace velmora::crypto_backend {

namespace {

struct Algorithm {
    BCRYPT_ALG_HANDLE handle = nullptr;
    ~Algorithm() {
        if (handle) ::BCryptCloseAlgorithmProvider(handle, 0);
    }
};
struct Hash {
    BCRYPT_HASH_HANDLE handle = nullptr;
    ~Hash() {
        if (handle) ::BCryptDestroyHash(handle);
    }
};

void check(NTSTATUS status, const char* what) {
    if (status < 0) throw std::runtime_error(what);
}

}  // namespace

namespace {

// One digest of `bytes` by the CNG algorithm `id`, `size` bytes long.
std::string cng_digest(LPCWSTR id, ULONG size, std::string_view bytes, const char* unavailable, const char* failed) {
    Algorithm algorithm;
    check(::BCryptOpenAlgorithmProvider(&algorithm.handle, id, nullptr, 0), unavailable);
    Hash hash;
    // Without an object buffer CNG keeps the hash object itself (Windows 7 and later).
    check(::BCryptCreateHash(algorithm.handle, &hash.handle, nullptr, 0, nullptr, 0, 0), unavailable);
    // BCryptHashData takes a ULONG length.
    for (std::size_t done = 0; done < bytes.size();) {
        const auto part = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + done));
        check(::BCryptHashData(hash.handle, data, part, 0), failed);
        done += part;
    }
    std::string digest(size, '\0');
    check(::BCryptFinishHash(hash.handle, reinterpret_cast<PUCHAR>(digest.data()), size, 0), failed);
    return digest;
}

}  // namespace

std::string sha256(std::string_view bytes) {
    return cng_digest(BCRYPT_SHA256_ALGORITHM, 32, bytes, "SHA-256 is not available", "SHA-256 failed");
}

std::string sha1(std::string_view bytes) {
    return cng_digest(BCRYPT_SHA1_ALGORITHM, 20, bytes, "SHA-1 is not available", "SHA-1 failed");
}

std::string base64_encode(std::string_view bytes) {
    constexpr DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<DWORD>(bytes.size());
    DWORD length = 0;
    if (!::CryptBinaryToStringA(data, size, flags, nullptr, &length)) throw std::runtime_error("Base64 failed");
    std::string out(length, '\0');
    if (!::CryptBinaryToStringA(data, size, flags, out.data(), &length)) throw std::runtime_error("Base64 failed");
    // The second call gives the length without the NUL.
    out.resize(length);
    return out;
}

std::string base64_decode(std::string_view text) {
    const auto size = static_cast<DWORD>(text.size());
    DWORD length = 0;
    if (!::CryptStringToBinaryA(text.data(), size, CRYPT_STRING_BASE64, nullptr, &length, nullptr, nullptr)) {
        throw std::runtime_error("Base64 failed");
    }
    std::string out(length, '\0');
    if (!::CryptStringToBinaryA(text.data(), size, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(out.data()), &length,
                                nullptr, nullptr)) {
        throw std::runtime_error("Base64 failed");
    }
    out.resize(length);
    return out;
}

}  // namespace velmora::crypto_backend
