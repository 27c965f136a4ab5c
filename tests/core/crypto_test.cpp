/*
 * Checks the hash and Base64 helpers against known digests and vectors; sha256_hex writes
 * upper-case hex and sha1_hex lower-case.
 */
#include <gtest/gtest.h>

#include "core/app/crypto.h"

using namespace velmora;

TEST(Crypto, Sha256KnownDigests) {
    // FIPS 180-2 examples.
    EXPECT_EQ(sha256_hex(""), "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855");
    EXPECT_EQ(sha256_hex("abc"), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
              "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0");
}

TEST(Crypto, Sha1KnownDigests) {
    // FIPS 180-2 examples; lower-case digits.
    EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1_hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Crypto, Base64Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(base64_encode(plain), encoded);
        EXPECT_EQ(base64_decode(encoded), std::string(plain));
    }
    std::string bytes;
    // All 256 byte values three times make 768 bytes, which encode to 1024 characters. The output
    // must stay on one line with no wrapping newline.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    const std::string long_text = base64_encode(bytes + bytes + bytes);
    EXPECT_EQ(long_text.find('\n'), std::string::npos);
    EXPECT_EQ(base64_decode(long_text), bytes + bytes + bytes);
}

TEST(Crypto, Base64RefusesWhatIsNotStrictBase64) {
    // Decoding is strict. Padding must complete a group of four and end the text, and whitespace
    // or any character outside the alphabet makes the decode fail.
    for (const char* text : {"Zg=", "Zm9v\n", " Zm9v", "Zm=v", "Zm9*", "====", "Zg==Zg=="}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(base64_decode(text));
    }
}
