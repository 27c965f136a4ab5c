// SHA-256, SHA-1 and Base64 through OpenSSL's libcrypto.
#include <openssl/evp.h>

#include <stdexcept>

#include "core/app/crypto_backend.h"

namespace velmora::crypto_backend {

std::string sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 0 on failure and sets length to the digest size, 32 bytes here.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string sha1(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Here length comes back as 20.
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr)) {
        throw std::runtime_error("SHA-1 is not available");
    }
    return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string base64_encode(std::string_view bytes) {
    // EVP_EncodeBlock writes one block without line breaks, plus a NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    if (written < 0) throw std::runtime_error("Base64 failed");
    // written leaves out the NUL, so the resize drops it.
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string base64_decode(std::string_view text) {
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
    // Four characters decode to at most three bytes: for "AB==" this is 3, and padding is 2.
    std::string out(3 * text.size() / 4, '\0');
    const int written =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock gives -1 for text it cannot decode.
    if (written < 0) throw std::runtime_error("Base64 failed");
    // The block decoder counts the padding as zero bytes.
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

}  // namespace velmora::crypto_backend
