#include "toolkit/libs/transports/tlswrappers.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/transports/bio_s_callback_wrapper.h"

namespace p2ptoolkit::tls {

String errorStack() {
    String text;
    char buffer[2048];
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        ERR_error_string_n(code, buffer, sizeof buffer);
        text.append(buffer);
        text.append("|");
    }
    return text;
}

// ---- Context

Context::Context(const Context& other) noexcept : m_ctx(other.m_ctx) {
    if (m_ctx) SSL_CTX_up_ref(m_ctx);
}

Context& Context::operator=(const Context& other) noexcept {
    if (other.m_ctx != m_ctx) {
        if (other.m_ctx) SSL_CTX_up_ref(other.m_ctx);
        SSL_CTX* old = m_ctx;
        m_ctx = other.m_ctx;
        if (old) SSL_CTX_free(old);
    }
    return *this;
}

Context& Context::operator=(Context&& other) noexcept {
    if (this != &other) {
        SSL_CTX* old = m_ctx;
        m_ctx = other.m_ctx;
        other.m_ctx = nullptr;
        if (old) SSL_CTX_free(old);
    }
    return *this;
}

Context::~Context() {
    if (m_ctx) SSL_CTX_free(m_ctx);
}

int32_t Context::counter(int command) const noexcept {
    if (!m_ctx) return 0;
    return static_cast<int32_t>(SSL_CTX_ctrl(m_ctx, command, 0, nullptr));
}

int32_t Context::getSessionNumber() const noexcept { return counter(SSL_CTRL_SESS_NUMBER); }
int32_t Context::getSessionConnect() const noexcept { return counter(SSL_CTRL_SESS_CONNECT); }
int32_t Context::getSessionConnectGood() const noexcept { return counter(SSL_CTRL_SESS_CONNECT_GOOD); }
int32_t Context::getSessionAccept() const noexcept { return counter(SSL_CTRL_SESS_ACCEPT); }
int32_t Context::getSessionAcceptGood() const noexcept { return counter(SSL_CTRL_SESS_ACCEPT_GOOD); }

// ---- Ssl

Ssl::Ssl(const Context& context) noexcept : m_ssl(context.isValid() ? SSL_new(context.get()) : nullptr) {
    // Without a connection there is nothing to set the mode on: the holder
    // stays empty and every later call answers 0.
    if (m_ssl) SSL_ctrl(m_ssl, SSL_CTRL_MODE, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER, nullptr);
}

Ssl& Ssl::operator=(Ssl&& other) noexcept {
    if (this != &other) {
        SSL* old = m_ssl;
        m_ssl = other.m_ssl;
        other.m_ssl = nullptr;
        if (old) SSL_free(old);
    }
    return *this;
}

Ssl::~Ssl() {
    if (m_ssl) SSL_free(m_ssl);
    m_ssl = nullptr;
}

void Ssl::setBio(SCallback& read, SCallback& write) noexcept {
    if (!m_ssl) return;
    BIO* rbio = read.bio();
    BIO* wbio = write.bio();
    // SSL_set_bio takes one reference of each BIO, a single one when both
    // are the same.
    if (rbio) BIO_up_ref(rbio);
    if (wbio && wbio != rbio) BIO_up_ref(wbio);
    SSL_set_bio(m_ssl, rbio, wbio);
}

long Ssl::getVerifyResult() const noexcept { return m_ssl ? SSL_get_verify_result(m_ssl) : 0; }
::X509* Ssl::getPeerCertificate() const noexcept { return m_ssl ? SSL_get1_peer_certificate(m_ssl) : nullptr; }
int Ssl::getError(int result) const noexcept { return m_ssl ? SSL_get_error(m_ssl, result) : 0; }
int Ssl::clear() noexcept { return m_ssl ? SSL_clear(m_ssl) : 0; }
int Ssl::shutdown() noexcept { return m_ssl ? SSL_shutdown(m_ssl) : 0; }

int Ssl::connect() noexcept {
    if (!m_ssl) return 0;
    ERR_clear_error();
    return SSL_connect(m_ssl);
}

int Ssl::accept() noexcept {
    if (!m_ssl) return 0;
    ERR_clear_error();
    return SSL_accept(m_ssl);
}

void Ssl::setConnectState() noexcept {
    if (m_ssl) SSL_set_connect_state(m_ssl);
}

void Ssl::setAcceptState() noexcept {
    if (m_ssl) SSL_set_accept_state(m_ssl);
}

long Ssl::setServerName(const String& name) noexcept {
    if (!m_ssl) return 0;
    try {
        return SSL_ctrl(m_ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                        const_cast<char*>(name.c_str()));
    } catch (...) {
        return 0;
    }
}

int Ssl::write(const void* data, int length) noexcept {
    if (!m_ssl) return 0;
    ERR_clear_error();
    return SSL_write(m_ssl, data, length);
}

int Ssl::read(void* buffer, int length) noexcept {
    if (!m_ssl) return 0;
    ERR_clear_error();
    return SSL_read(m_ssl, buffer, length);
}

// ---- X509Name

String X509Name::getEntry(int nid) const {
    if (!m_name) return String();
    int length = X509_NAME_get_text_by_NID(m_name, nid, nullptr, 0);
    if (length < 0) return String();
    String text;
    char* at = text.reserveAppend(static_cast<uint32_t>(length) + 1);
    int got = X509_NAME_get_text_by_NID(m_name, nid, at, length + 1);
    if (got < 0) return String();
    text.setLength(static_cast<uint32_t>(got));
    return text;
}

// ---- X509

X509::X509(::X509* certificate) : m_record(new Record{certificate, 1}) {}

X509::X509(const X509& other) noexcept : m_record(other.m_record) {
    if (m_record) m_record->count.fetch_add(1, std::memory_order_relaxed);
}

X509& X509::operator=(const X509& other) noexcept {
    if (other.m_record != m_record) {
        if (other.m_record) other.m_record->count.fetch_add(1, std::memory_order_relaxed);
        drop();
        m_record = other.m_record;
    }
    return *this;
}

X509& X509::operator=(::X509* certificate) {
    if (m_record && m_record->certificate == certificate) {
        // The certificate is held already: the reference handed in is one too many.
        if (certificate) X509_free(certificate);
        return *this;
    }
    if (!m_record) {
        m_record = new Record{certificate, 1};
    } else if (m_record->count.load(std::memory_order_acquire) > 1) {
        drop();
        m_record = new Record{certificate, 1};
    } else {
        if (m_record->certificate) X509_free(m_record->certificate);
        m_record->certificate = certificate;
    }
    return *this;
}

X509::~X509() { drop(); }

void X509::drop() noexcept {
    Record* record = m_record;
    m_record = nullptr;
    if (record && record->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (record->certificate) X509_free(record->certificate);
        delete record;
    }
}

X509Name X509::getSubjectName() const noexcept {
    ::X509* certificate = get();
    return X509Name(certificate ? X509_get_subject_name(certificate) : nullptr);
}

Vector<String> X509::getDnsNames() const {
    Vector<String> names;
    ::X509* certificate = get();
    if (!certificate) return names;
    auto* general = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    if (!general) return names;
    bool poisoned = false;
    try {
        const int count = sk_GENERAL_NAME_num(general);
        for (int i = 0; i < count && !poisoned; ++i) {
            const GENERAL_NAME* entry = sk_GENERAL_NAME_value(general, i);
            if (!entry || entry->type != GEN_DNS) continue;
            const ASN1_IA5STRING* dns = entry->d.dNSName;
            const int length = ASN1_STRING_length(dns);
            const char* text = reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns));
            if (length < 0 || (length > 0 && (!text || std::memchr(text, 0, static_cast<size_t>(length))))) {
                // A name that reads differently as C text and as bytes: trust none.
                poisoned = true;
                break;
            }
            names.pushBack(String::copy(text, static_cast<uint32_t>(length)));
        }
    } catch (...) {
        sk_GENERAL_NAME_pop_free(general, GENERAL_NAME_free);
        throw;
    }
    sk_GENERAL_NAME_pop_free(general, GENERAL_NAME_free);
    if (poisoned) names.clear();
    return names;
}

String X509::getAuthorityKeyIdentifier() const {
    static const String category("tls.X509");
    static const String method("getAuthorityKeyIdentifier");
    ::X509* certificate = get();
    int index = certificate ? X509_get_ext_by_NID(certificate, NID_authority_key_identifier, -1) : -1;
    if (index < 0) {
        log(kLogError, category, method, "cannot read authority key identifier");
        return String();
    }
    X509_EXTENSION* extension = X509_get_ext(certificate, index);
    if (!extension) {
        log(kLogError, category, method, "cannot read extension");
        return String();
    }
    const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
    if (!value) {
        log(kLogTrace, category, method, "cannot read authority key identifier in octet string");
        return String();
    }
    const int length = ASN1_STRING_length(value);
    if (length <= 0) {
        log(kLogTrace, category, "getAuthorityKeyIdentifer", "the authority key identifier is empy");
        return String();
    }
    const unsigned char* bytes = ASN1_STRING_get0_data(value);
    static const char kDigits[] = "0123456789ABCDEF";
    String text;
    for (int i = 5; i < length && i < 25; ++i) {
        const char hex[3] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 15], ':'};
        text.append(hex, 3);
    }
    // A value of five bytes or fewer has nothing after the header.
    if (!text.isEmpty()) text.setLength(text.length() - 1);
    return text;
}

bool X509::isV20() const {
    if (!isValid()) {
        log(kLogError, "tls.X509", "isV20", "x509 not valid !");
        return false;
    }
    return getAuthorityKeyIdentifier() == kV20AuthorityKeyIdentifier;
}

}  // namespace p2ptoolkit::tls
