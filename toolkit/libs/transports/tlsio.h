// TlsIO: a filter IO that runs TLS over the next IO of a chain. Plaintext
// written to it leaves as TLS records through the next IO; records read from
// the next IO come out as plaintext. OpenSSL talks to a callback BIO whose
// reads and writes land in the layer's buffers, and a pump (transmit) moves
// bytes between those buffers, the connection and the next IO.
//
// TlsServerIO is the listening side: it accepts on the next IO and wraps each
// accepted IO in a new TlsIO, whose handshake runs on its first select. A
// server stream may start with an HTTP "CONNECT" request, which the layer
// answers itself before the handshake.
//
// Both are registered as the filter "ssl" (client and server registries) at
// start-up and removed at exit.
#pragma once

#include <memory>

#include "toolkit/libs/net/errors.h"
#include "toolkit/libs/net/nextio.h"
#include "toolkit/libs/transports/tlsdata.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(ETlsIO, ENextIO);
P2P_DECLARE_EXCEPTION(ETlsIOZeroReturn, ETlsIO);
P2P_DECLARE_EXCEPTION(ETlsIOWantConnect, ETlsIO);
P2P_DECLARE_EXCEPTION(ETlsIOWantAccept, ETlsIO);
P2P_DECLARE_EXCEPTION(ETlsIOWantX509Lookup, ETlsIO);
P2P_DECLARE_EXCEPTION(ETlsIOSyscall, ETlsIO);

class TlsIOPriv;

class TlsIO : public NextIO {
public:
    TlsIO();
    // Closes as close does; failures are logged.
    ~TlsIO() override;

    const char* className() const override { return "TlsIO"; }
    gc::Ptr<IO> getTlsLayer() override;
    gc::Ptr<IO> getTlsLayer() const override;
    bool canRead() override;
    bool canWrite() override;
    void setNonBlocking() override;
    void setBlocking() override;
    // The next IO's init, then the connection and its callback BIO.
    void init() override;
    // Connects the next IO, runs the handshake (server name sent for a host
    // name) and checks the server's certificate.
    void connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String& text) override;
    // Sends the close notification (after the handshake) and ends the next
    // IO's sending side, whatever `how` says: its reading side stays open.
    void shutdown(int how) override;
    // shutdown(2); then, after the handshake, what the peer still sends is
    // read off and dropped until it has acknowledged all we sent or ends its
    // side (2 s at most, not at all after setHardClose), so that closing
    // does not reset the connection and lose what was written; then the
    // next IO is closed.
    void close() override;
    // Also makes close skip its wait.
    void setHardClose() override;
    Memory read(unsigned max, IMutex& lock) override;
    // Blocking: waits for plaintext; then ESocketNullByteRecv once the stream
    // ended and nothing is left. Non-blocking: ESocketWouldBlock when nothing
    // was decrypted yet.
    int read(void* buffer, unsigned length, IMutex& lock) override;
    // Both write forms encrypt; writes from several threads are delivered one
    // after the other. After an ESocketWouldBlock, call again with the same data.
    int write(const String& data, IMutex& lock) override;
    int write(const void* data, unsigned length, IMutex& lock) override;
    // The first select of a server connection runs its handshake.
    bool select(int timeoutMs, IMutex& lock) override;
    bool hasData(bool readable) override;
    // "cn", "o" or "ou" of the peer certificate's subject.
    String getAttribute(const String& name) override;
    // Whether the peer certificate comes from the older authority.
    bool isOldKorvelPki() override;

    virtual void setContext(TlsData* settings);
    virtual bool hasContext();
    // ETlsIO when no settings were given.
    virtual TlsData& getContext();
    virtual const TlsData& getContext() const;
    virtual void createSsl();

    // Accepts the server after the handshake, or throws ETlsIO.
    void checkCertificat();

    // The "ssl" filter of the client registry.
    static IO* create();

private:
    friend class TlsIOPriv;

    bool handshake(uint32_t timeoutMs, IMutex& lock);
    bool tryHandshake(bool readable);
    // Logs a handshake failure and throws its own exception when it has one.
    void analyze(int error);
    // select's work; `forRead` makes a read's wait end quietly where select
    // would throw, and lets a slow handshake go on.
    bool waitForData(int timeoutMs, IMutex& lock, bool forRead);
    // Runs one connection step under the pump's lock: r and SSL_get_error(r).
    void handshakeStep(int& result, int& error);
    void handshakeDoneNow();
    void lingerBeforeClose();

    TlsData* settings;
    std::unique_ptr<TlsIOPriv> priv;
};

class TlsServerIO : public NextIO {
public:
    TlsServerIO() noexcept;
    ~TlsServerIO() override;

    const char* className() const override { return "TlsServerIO"; }
    gc::Ptr<IO> getTlsLayer() override;
    gc::Ptr<IO> getTlsLayer() const override;
    // A new TlsIO over the accepted IO, with this server's settings; null
    // when nothing was accepted in time. The caller owns the result.
    IO* accept(int timeoutMs, IMutex& lock) override;

    virtual void setContext(TlsData* settings);
    virtual TlsIO* createConnection(IO* accepted, int timeoutMs, IMutex& lock);

    // The "ssl" filter of the server registry.
    static IO* create();

private:
    TlsData* settings;
};

}  // namespace p2ptoolkit
