// The client suite's servers under Wine: run by the native runner
// (tests/wine_http_runner.cpp), which passes their addresses and its CA in the
// environment. The CA goes into the prefix's user Root store, so that WinHTTP
// makes its normal certificate check against it.
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "os/http_client_factory.h"
#include "testing/http_test_servers.h"

namespace velmora::testing {

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool running_under_wine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// Adds the PEM certificate in `path` to the current user's Root store.
std::string trust_ca(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string pem = text.str();
    if (pem.empty()) return "the CA file " + path + " cannot be read";
    DWORD size = 0;
    if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        return "the CA file is not PEM";
    std::string der(size, '\0');
    if (!::CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()), &size,
                                nullptr, nullptr))
        return "the CA file is not PEM";
    HCERTSTORE store = ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store) return "the user Root store does not open";
    const BOOL added =
        ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                           CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    ::CertCloseStore(store, 0);
    return added ? "" : "the CA cannot be added to the user Root store";
}

}  // namespace

std::unique_ptr<HttpTestServers> start_http_test_servers() {
    auto s = std::make_unique<HttpTestServers>();
    s->good = env("VELMORA_TEST_HTTPS");
    s->self_signed = env("VELMORA_TEST_HTTPS_SELF_SIGNED");
    s->expired = env("VELMORA_TEST_HTTPS_EXPIRED");
    s->other_name = env("VELMORA_TEST_HTTPS_OTHER_NAME");
    s->reusing = env("VELMORA_TEST_HTTPS_REUSING");
    s->options.use_system_proxy = false;
    if (s->good.empty() || env("VELMORA_TEST_CA_FILE").empty()) {
        s->skip_reason = "no fake HTTPS servers: the wine_http_client test runs this suite with them";
    } else if (!running_under_wine()) {
        // A real Windows user's Root store is never touched.
        s->skip_reason = "the test CA is only installed in a throwaway Wine prefix";
    } else {
        s->skip_reason = trust_ca(env("VELMORA_TEST_CA_FILE"));
    }
    if (s->skip_reason.empty()) {
        // Wine versions differ in whether their chain engine reads the user Root store.
        net::HttpRequest probe;
        probe.url = s->good + "/echo";
        const net::HttpResult r = os::make_http_client(s->options)->get(probe);
        if (!r.ok() && r.error() == net::HttpError::tls)
            s->skip_reason = "this Wine's WinHTTP does not trust a CA added to the user Root store (tls error)";
    }
    return s;
}

}  // namespace velmora::testing
