// The start of a TLS server stream: the "CONNECT" request scanner on its own,
// then a whole server TlsIO fed the same bytes in random chunks, as a peer
// would send them (request, handshake records, anything).
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/libs/net/errors.h"
#include "toolkit/libs/net/nextio.h"
#include "toolkit/libs/transports/tlsdata.h"
#include "toolkit/libs/transports/tlsio.h"
#include "toolkit/libs/transports/tlspreamble.h"

using namespace p2ptoolkit;

namespace {

// A peer's byte stream served in chunks; what the server sends is kept.
class StreamIO : public IO {
public:
    StreamIO(std::string script, std::vector<unsigned> chunks)
        : m_script(std::move(script)), m_chunks(std::move(chunks)) {}
    const char* className() const override { return "StreamIO"; }
    bool isOpen() const override { return true; }
    int read(void* buffer, unsigned length, IMutex&) override {
        if (m_position >= m_script.size()) P2P_THROW(ESocketNullByteRecv);
        unsigned chunk = m_chunks.empty() ? length : std::max(1u, m_chunks[m_reads++ % m_chunks.size()]);
        size_t n = std::min<size_t>({length, chunk, m_script.size() - m_position});
        std::memcpy(buffer, m_script.data() + m_position, n);
        m_position += n;
        return static_cast<int>(n);
    }
    int write(const void* data, unsigned length, IMutex&) override {
        written.append(static_cast<const char*>(data), length);
        return static_cast<int>(length);
    }
    bool select(int, IMutex&) override { return true; }
    void shutdown(int) override {}
    void close() override {}
    int protocol() override { return TCP; }

    std::string written;

private:
    std::string m_script;
    std::vector<unsigned> m_chunks;
    size_t m_position = 0;
    unsigned m_reads = 0;
};

TlsData& serverSettings() {
    static TlsData* data = [] {
        char curve[] = "P-256";  // the macro passes the name on as char*
        EVP_PKEY* key = EVP_EC_gen(curve);
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("fuzz"), -1, -1, 0);
        X509_set_issuer_name(cert, X509_get_subject_name(cert));
        X509_sign(cert, key, EVP_sha256());
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, cert);
        SSL_CTX_use_PrivateKey(ctx, key);
        X509_free(cert);
        EVP_PKEY_free(key);
        return new TlsData(tls::Context(ctx), false, false);
    }();
    return *data;
}

void checkScanner(const char* data, uint32_t size) {
    using P = tls::ConnectPreamble;
    uint32_t consumed = 0;
    const P::Outcome outcome = P::examine(data, size, consumed);
    const std::string_view bytes(data, size);
    const bool connect = bytes.substr(0, 7) == std::string_view("CONNECT").substr(0, std::min<size_t>(size, 7));
    switch (outcome) {
        case P::Wait:
            if (consumed != 0 || size >= P::kMaxRequest || (size >= 5 && !connect)) std::abort();
            if (size >= 7 && bytes.find("\r\n\r\n") != std::string_view::npos) std::abort();
            break;
        case P::NoPreamble:
            if (consumed != 0 || size < 5 || connect) std::abort();
            break;
        case P::TooLong:
            if (consumed != 0 || size < P::kMaxRequest || !connect) std::abort();
            if (bytes.substr(0, P::kMaxRequest).find("\r\n\r\n") != std::string_view::npos) std::abort();
            break;
        case P::Request:
            if (!connect || consumed < 11 || consumed > P::kMaxRequest || consumed > size) std::abort();
            if (bytes.substr(0, consumed).find("\r\n\r\n") != consumed - 4) std::abort();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 24000) return 0;
    const unsigned chunkCount = data[0] % 6;
    size_t at = 1;
    std::vector<unsigned> chunks;
    for (unsigned i = 0; i < chunkCount && at < size; ++i) chunks.push_back(1 + data[at++] * 64u);
    std::string script(reinterpret_cast<const char*>(data + at), size - at);

    checkScanner(script.data(), static_cast<uint32_t>(script.size()));

    gc::Ptr<StreamIO> stream(new StreamIO(script, chunks));
    {
        gc::Ptr<IO> server(new TlsIO());
        server->setNext(stream);
        static_cast<TlsIO&>(*server).setContext(&serverSettings());
        server->init();
        try {
            // Each step takes one chunk of the stream.
            for (size_t step = 0; step <= script.size() && server->canRead(); ++step) server->hasData(true);
        } catch (const Exception&) {
        }
    }
    // The answer to a request goes out first, and only for a request.
    uint32_t consumed = 0;
    const bool request = tls::ConnectPreamble::examine(script.data(), static_cast<uint32_t>(script.size()), consumed) ==
                         tls::ConnectPreamble::Request;
    const std::string answer(tls::ConnectPreamble::kAnswer);
    if (request != (stream->written.compare(0, answer.size(), answer) == 0)) std::abort();
    return 0;
}
