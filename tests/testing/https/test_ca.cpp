/*
 * Builds a small certificate authority in memory with libcrypto and hands out its certificates and
 * keys as PEM text. The TestCa constructor makes one RSA key for the CA and one that all leaves
 * share. It then calls make_cert once per certificate, passing the CA certificate and key as
 * issuer or nothing for a self-signed one, and turns each result into a CertAndKey with pem. Every
 * libcrypto call goes through check, so the first failure throws and the unique_ptr deleters free
 * whatever was already built.
 */
#include "testing/https/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace velmora::testing {

namespace {

// Deleters that let unique_ptr free OpenSSL objects, so an exception thrown part-way through
// building a certificate still releases keys, certificates and memory BIOs.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Turns a failed libcrypto call into std::runtime_error whose message names the step, e.g. "test
// CA: signing failed".
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test CA: ") + what + " failed");
}

Key make_key() {
    Key key(EVP_RSA_gen(2048));
    check(key != nullptr, "RSA key generation");
    return key;
}

// The context is set with both issuer and subject, so that "hash" can read the certificate's
// public key and "keyid:always" the issuer's key identifier. Because of this, public key and
// issuer must be set before any extension is added.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    check(ext != nullptr, "certificate extension");
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    check(added == 1, "adding an extension");
}

// alt_names selects the kind of certificate: null makes a CA, anything else a serverAuth leaf with
// those alternative names. Both times are seconds added to now, so -DAY and 30 * DAY mean from
// yesterday to thirty days ahead.
struct CertSpec {
    const char* common_name;
    const char* alt_names;  // null for the CA
    long valid_from_s;      // relative to now
    long valid_to_s;
};

// Signed by `issuer_key` under `issuer` (itself when null).
Cert make_cert(const CertSpec& spec, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key) {
    Cert cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509* c = cert.get();
    check(X509_set_version(c, 2) == 1, "certificate version");
    unsigned char serial[16];
    check(RAND_bytes(serial, sizeof(serial)) == 1, "serial number");
    // Clearing the top bit keeps the 128-bit random serial positive when encoded as an ASN.1
    // INTEGER.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof(serial), nullptr);
    check(bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c)), "serial number");
    BN_free(bn);
    check(X509_gmtime_adj(X509_getm_notBefore(c), spec.valid_from_s) != nullptr, "start date");
    check(X509_gmtime_adj(X509_getm_notAfter(c), spec.valid_to_s) != nullptr, "end date");
    check(X509_set_pubkey(c, key) == 1, "public key");
    X509_NAME* name = X509_get_subject_name(c);
    check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Velmora tests"),
                                     -1, -1, 0) == 1 &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(spec.common_name), -1, -1, 0) == 1,
          "subject name");
    // With no issuer the certificate is self-signed: its issuer name is its own subject name, and
    // extensions are built against itself.
    X509* signer = issuer ? issuer : c;
    check(X509_set_issuer_name(c, X509_get_subject_name(signer)) == 1, "issuer name");
    if (!spec.alt_names) {
        add_extension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        add_extension(c, signer, NID_subject_key_identifier, "hash");
    } else {
        add_extension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        add_extension(c, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_extension(c, signer, NID_ext_key_usage, "serverAuth");
        add_extension(c, signer, NID_subject_alt_name, spec.alt_names);
        add_extension(c, signer, NID_subject_key_identifier, "hash");
        // "always" makes extension creation fail if the issuer has no key identifier; the CA
        // branch above always gives the CA one.
        if (issuer) add_extension(c, signer, NID_authority_key_identifier, "keyid:always");
    }
    // X509_sign returns the signature length, so any positive value is success.
    check(X509_sign(c, issuer_key, EVP_sha256()) > 0, "signing");
    return cert;
}

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

CertAndKey pem(X509* cert, EVP_PKEY* key) {
    std::unique_ptr<BIO, BioFree> c(BIO_new(BIO_s_mem())), k(BIO_new(BIO_s_mem()));
    check(c && k && PEM_write_bio_X509(c.get(), cert) == 1 &&
              PEM_write_bio_PrivateKey(k.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "PEM writing");
    return {bio_text(c.get()), bio_text(k.get())};
}

}  // namespace

TestCa::TestCa() {
    constexpr long DAY = 24 * 3600;
    // The names of the good leaf. The address also appears as a DNS name,
    // for TLS stacks that match an address host against DNS names only.
    const char* loopback = "IP:127.0.0.1,IP:::1,DNS:localhost,DNS:127.0.0.1";
    Key ca_key = make_key(), leaf_key = make_key();
    // The CA has to exist first, because every CA-signed leaf below takes ca_cert as issuer and
    // ca_key as signing key.
    Cert ca_cert = make_cert({"Velmora test CA", nullptr, -DAY, 30 * DAY}, ca_key.get(), nullptr, ca_key.get());
    ca = pem(ca_cert.get(), ca_key.get());
    Cert good = make_cert({"127.0.0.1", loopback, -DAY, 30 * DAY}, leaf_key.get(), ca_cert.get(), ca_key.get());
    leaf = pem(good.get(), leaf_key.get());
    Cert own = make_cert({"127.0.0.1", loopback, -DAY, 30 * DAY}, leaf_key.get(), nullptr, leaf_key.get());
    self_signed = pem(own.get(), leaf_key.get());
    // Valid from thirty days ago until one day ago, so it has already expired.
    Cert old = make_cert({"127.0.0.1", loopback, -30 * DAY, -DAY}, leaf_key.get(), ca_cert.get(), ca_key.get());
    expired = pem(old.get(), leaf_key.get());
    Cert other =
        make_cert({"other.invalid", "DNS:other.invalid", -DAY, 30 * DAY}, leaf_key.get(), ca_cert.get(), ca_key.get());
    other_name = pem(other.get(), leaf_key.get());
}

}  // namespace velmora::testing
