// Thin holders of the OpenSSL objects that the TLS IO layer uses: a context,
// a connection, a certificate and a subject name, and the text of the error
// queue. Each wrapper makes the one OpenSSL call it names and returns its
// result unchanged; none throws.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdint>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/strings.h"

namespace p2ptoolkit::tls {

class SCallback;

// The text of every error queued by OpenSSL in this thread, each followed by
// "|"; the queue is emptied.
String errorStack();

// An SSL_CTX, counted: copies share the context (SSL_CTX_up_ref).
class Context {
public:
    Context() noexcept : m_ctx(nullptr) {}
    // Adopts one reference of ctx.
    explicit Context(SSL_CTX* ctx) noexcept : m_ctx(ctx) {}
    Context(const Context& other) noexcept;
    Context(Context&& other) noexcept : m_ctx(other.m_ctx) { other.m_ctx = nullptr; }
    Context& operator=(const Context& other) noexcept;
    Context& operator=(Context&& other) noexcept;
    ~Context();

    SSL_CTX* get() const noexcept { return m_ctx; }
    bool isValid() const noexcept { return m_ctx != nullptr; }

    // The session counters of the context.
    int32_t getSessionNumber() const noexcept;
    int32_t getSessionConnect() const noexcept;
    int32_t getSessionConnectGood() const noexcept;
    int32_t getSessionAccept() const noexcept;
    int32_t getSessionAcceptGood() const noexcept;

private:
    int32_t counter(int command) const noexcept;

    SSL_CTX* m_ctx;
};

// One TLS connection (SSL). Empty when SSL_new failed: every call then
// answers 0 (or null) without calling OpenSSL.
class Ssl {
public:
    Ssl() noexcept : m_ssl(nullptr) {}
    explicit Ssl(const Context& context) noexcept;
    Ssl(Ssl&& other) noexcept : m_ssl(other.m_ssl) { other.m_ssl = nullptr; }
    Ssl& operator=(Ssl&& other) noexcept;
    Ssl(const Ssl&) = delete;
    Ssl& operator=(const Ssl&) = delete;
    ~Ssl();

    bool isValid() const noexcept { return m_ssl != nullptr; }
    SSL* get() const noexcept { return m_ssl; }

    // One BIO may serve both directions; the connection takes its own
    // reference of each BIO, so the callbacks keep theirs.
    void setBio(SCallback& read, SCallback& write) noexcept;
    long getVerifyResult() const noexcept;
    // A new reference, for a tls::X509 to adopt; null without a certificate.
    ::X509* getPeerCertificate() const noexcept;
    int getError(int result) const noexcept;
    int clear() noexcept;
    int shutdown() noexcept;
    int connect() noexcept;
    int accept() noexcept;
    void setConnectState() noexcept;
    void setAcceptState() noexcept;
    long setServerName(const String& name) noexcept;
    int write(const void* data, int length) noexcept;
    int read(void* buffer, int length) noexcept;

private:
    SSL* m_ssl;
};

// A subject name of a certificate; not owned.
class X509Name {
public:
    explicit X509Name(X509_NAME* name) noexcept : m_name(name) {}
    bool isValid() const noexcept { return m_name != nullptr; }
    // The entry's bytes as stored (an embedded NUL stays part of the text);
    // empty when the name has no such entry.
    String getEntry(int nid) const;
    String getCommonName() const { return getEntry(NID_commonName); }
    String getOrganization() const { return getEntry(NID_organizationName); }
    String getOrganizationalUnit() const { return getEntry(NID_organizationalUnitName); }

private:
    X509_NAME* m_name;
};

// A certificate shared between copies through one counted record.
class X509 {
public:
    // The identifier of the older certificate authority that isV20 looks for.
    static constexpr const char* kV20AuthorityKeyIdentifier =
        "B9:1C:C9:3C:41:29:A2:8E:C8:35:2F:32:90:04:DA:D6:64:ED:25:05";

    X509() noexcept : m_record(nullptr) {}
    // Adopts one reference of certificate (null allowed).
    explicit X509(::X509* certificate);
    X509(const X509& other) noexcept;
    X509& operator=(const X509& other) noexcept;
    // Adopts one reference of certificate; copies made before keep the old one.
    X509& operator=(::X509* certificate);
    ~X509();

    bool isValid() const noexcept { return m_record != nullptr && m_record->certificate != nullptr; }
    ::X509* get() const noexcept { return m_record ? m_record->certificate : nullptr; }
    X509Name getSubjectName() const noexcept;
    // The DNS names of the subjectAltName extension; none at all when one of
    // them holds a NUL byte.
    Vector<String> getDnsNames() const;
    // Bytes 5 to 24 of the authority key identifier extension's value as
    // "XX:XX:..."; empty (and logged) when the extension cannot be read.
    String getAuthorityKeyIdentifier() const;
    bool isV20() const;

private:
    struct Record {
        ::X509* certificate;
        std::atomic<int32_t> count;
    };
    void drop() noexcept;

    Record* m_record;
};

}  // namespace p2ptoolkit::tls
