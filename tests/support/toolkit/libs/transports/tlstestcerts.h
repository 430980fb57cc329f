// Test certificates made on the spot with OpenSSL: an authority and the
// certificates it issues, with the subject entries, DNS names and authority
// key identifier bytes each test asks for. Keys are P-256 and never stored.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace p2ptoolkit::test {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(::X509* cert) const { X509_free(cert); }
};
struct CtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<::X509, CertFree>;
using CtxPtr = std::unique_ptr<SSL_CTX, CtxFree>;

inline KeyPtr makeKey() {
    KeyPtr key(EVP_EC_gen("P-256"));
    EXPECT_TRUE(key);
    return key;
}

struct CertSpec {
    std::string cn;
    std::string o;
    std::string ou;
    // DNS names of the subjectAltName (may hold NUL bytes); none: no extension.
    std::vector<std::string> dns;
    // Other subjectAltName entries: IPv4 addresses as 4 bytes.
    std::vector<std::string> ips;
    bool ca = false;
    // The raw value of an authority key identifier extension.
    std::optional<std::string> authorityKeyId;
};

namespace detail {

inline void addText(X509_NAME* name, const char* field, const std::string& text) {
    if (text.empty()) return;
    ASSERT_EQ(1,
              X509_NAME_add_entry_by_txt(name, field, MBSTRING_ASC, reinterpret_cast<const unsigned char*>(text.data()),
                                         static_cast<int>(text.size()), -1, 0));
}

inline void addExtension(::X509* cert, int nid, const std::string& der, bool critical = false) {
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(value, reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()));
    X509_EXTENSION* extension = X509_EXTENSION_create_by_NID(nullptr, nid, critical ? 1 : 0, value);
    ASN1_OCTET_STRING_free(value);
    ASSERT_NE(extension, nullptr);
    ASSERT_EQ(1, X509_add_ext(cert, extension, -1));
    X509_EXTENSION_free(extension);
}

inline void addAltNames(::X509* cert, const CertSpec& spec) {
    if (spec.dns.empty() && spec.ips.empty()) return;
    GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
    for (const std::string& dns : spec.dns) {
        GENERAL_NAME* entry = GENERAL_NAME_new();
        ASN1_IA5STRING* text = ASN1_IA5STRING_new();
        ASN1_STRING_set(text, dns.data(), static_cast<int>(dns.size()));
        GENERAL_NAME_set0_value(entry, GEN_DNS, text);
        sk_GENERAL_NAME_push(names, entry);
    }
    for (const std::string& ip : spec.ips) {
        GENERAL_NAME* entry = GENERAL_NAME_new();
        ASN1_OCTET_STRING* bytes = ASN1_OCTET_STRING_new();
        ASN1_OCTET_STRING_set(bytes, reinterpret_cast<const unsigned char*>(ip.data()), static_cast<int>(ip.size()));
        GENERAL_NAME_set0_value(entry, GEN_IPADD, bytes);
        sk_GENERAL_NAME_push(names, entry);
    }
    X509_add1_ext_i2d(cert, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
    sk_GENERAL_NAME_pop_free(names, GENERAL_NAME_free);
}

}  // namespace detail

// A certificate for `key` issued by (issuer, issuerKey), or self-signed when
// the issuer is null.
inline CertPtr makeCert(const CertSpec& spec, EVP_PKEY* key, ::X509* issuer = nullptr, EVP_PKEY* issuerKey = nullptr) {
    static long serial = 1;
    CertPtr cert(X509_new());
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24 * 30);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    detail::addText(name, "CN", spec.cn);
    detail::addText(name, "O", spec.o);
    detail::addText(name, "OU", spec.ou);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    if (spec.ca) {
        // basicConstraints CA:TRUE, critical.
        detail::addExtension(cert.get(), NID_basic_constraints, std::string("\x30\x03\x01\x01\xff", 5), true);
    }
    detail::addAltNames(cert.get(), spec);
    if (spec.authorityKeyId) detail::addExtension(cert.get(), NID_authority_key_identifier, *spec.authorityKeyId);
    EXPECT_GT(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()), 0);
    return cert;
}

// An authority, and server certificates issued by it.
struct TestPki {
    TestPki() : caKey(makeKey()) {
        CertSpec spec;
        spec.cn = "Test Authority";
        spec.o = "Test";
        spec.ca = true;
        caCert = makeCert(spec, caKey.get());
    }

    // A certificate of the authority for a fresh key, returned with the key.
    std::pair<CertPtr, KeyPtr> issue(const CertSpec& spec) const {
        KeyPtr key = makeKey();
        CertPtr cert = makeCert(spec, key.get(), caCert.get(), caKey.get());
        return {std::move(cert), std::move(key)};
    }

    // A server context presenting `spec`'s certificate.
    CtxPtr serverContext(const CertSpec& spec) const {
        auto [cert, key] = issue(spec);
        CtxPtr ctx(SSL_CTX_new(TLS_server_method()));
        EXPECT_EQ(1, SSL_CTX_use_certificate(ctx.get(), cert.get()));
        EXPECT_EQ(1, SSL_CTX_use_PrivateKey(ctx.get(), key.get()));
        return ctx;
    }

    // A client context that trusts this authority (or nothing at all). The
    // handshake never stops on a bad chain: the layer reads the result.
    CtxPtr clientContext(bool trustAuthority = true) const {
        CtxPtr ctx(SSL_CTX_new(TLS_client_method()));
        if (trustAuthority) X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx.get()), caCert.get());
        SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_NONE, nullptr);
        return ctx;
    }

    KeyPtr caKey;
    CertPtr caCert;
};

}  // namespace p2ptoolkit::test
