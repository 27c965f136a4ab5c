#pragma once

// Certificates made at test time with libcrypto, for the local HTTPS fakes:
// a CA, a good leaf for 127.0.0.1, ::1 and localhost signed by it, and three
// bad leaves (self-signed, expired, issued for another name). Native builds
// only; later suites that fake a web service (promotion, update check, speed
// test) take their servers from the same kit.
#include <string>

namespace velmora::testing {

struct CertAndKey {
    std::string cert_pem;
    std::string key_pem;
};

class TestCa {
public:
    // Makes all the keys and certificates (RSA 2048, a few hundred ms).
    // Throws std::runtime_error when libcrypto fails.
    TestCa();

    // The CA certificate, to trust in the client under test.
    const std::string& ca_pem() const { return ca.cert_pem; }

    CertAndKey ca;
    CertAndKey leaf;         // CA-signed, valid now, for 127.0.0.1, ::1 and localhost
    CertAndKey self_signed;  // the same names, signed by its own key
    CertAndKey expired;      // CA-signed, ended yesterday
    CertAndKey other_name;   // CA-signed, valid, for other.invalid only
};

}  // namespace velmora::testing
