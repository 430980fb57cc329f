#include "toolkit/libs/transports/tlsio.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "toolkit/libs/base/event.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/base/tickdeadline.h"
#include "toolkit/libs/transports/bio_s_callback_wrapper.h"
#include "toolkit/libs/transports/tlspeernames.h"
#include "toolkit/libs/transports/tlspreamble.h"
#include "toolkit/libs/transports/tlswrappers.h"

namespace p2ptoolkit {

namespace tls {
extern const int p2pTlsLibraryLinked;
}
extern const int p2pSecurityProviderLinked;

namespace {

// Every program with the TLS layer also gets the library set-up and the
// security provider loader, which live in their own units.
[[gnu::used]] const int* const g_linkTlsLibrary = &tls::p2pTlsLibraryLinked;
[[gnu::used]] const int* const g_linkSecurityProvider = &p2pSecurityProviderLinked;

constexpr uint32_t kWorkBufferSize = 12288;
constexpr uint32_t kMaxRecordWrite = 0x3500;  // 13568 bytes per SSL_write
constexpr uint32_t kMaxSocketWrite = 65535;
// The shortest wait of one round of a timed loop.
constexpr uint32_t kMinWait = 100;
// How long close waits at most for the peer to take what we sent.
constexpr uint32_t kCloseLingerMs = 2000;
constexpr int kCloseLingerStepMs = 5;

// Drops the first n bytes of a buffer.
void dropFront(Memory& m, uint32_t n) {
    if (n >= m.size()) {
        m.clear();
    } else {
        Memory rest;
        rest.append(m.data() + n, m.size() - n);
        m = rest;
    }
}

// The bytes we sent or queued on a TCP socket that its peer has not
// acknowledged yet; -1 when that cannot be told (no socket).
int unacknowledgedBytes(int fd) {
    if (fd < 0) return -1;
    int count = 0;
    if (::ioctl(fd, SIOCOUTQ, &count) != 0) return -1;
    return count;
}

// A literal IPv4 or IPv6 address, which the server name extension must not carry.
bool isAddressLiteral(const String& host) {
    String bare = host;
    if (bare.length() >= 2 && bare[0] == '[' && bare[bare.length() - 1] == ']') bare = bare.mid(1, bare.length() - 2);
    unsigned char buffer[sizeof(in6_addr)];
    const char* text = bare.c_str();
    return inet_pton(AF_INET, text, buffer) == 1 || inet_pton(AF_INET6, text, buffer) == 1;
}

}  // namespace

// The private state of one TlsIO, and the Notify of its callback BIO.
class TlsIOPriv : public tls::SCallback::Notify {
public:
    explicit TlsIOPriv(TlsIO& io) : owner(io), workBuffer(new char[kWorkBufferSize]), tick(CosmicTick::get()) {}

    ~TlsIOPriv() override {
        ssl.clear();
        ssl = tls::Ssl();
        callback.reset();
    }

    // Notify: OpenSSL's output is queued for the next IO.
    int write(const void* data, int length) override {
        if (length <= 0) return 0;
        cipherOut.append(data, static_cast<uint32_t>(length));
        return length;
    }

    // Notify: OpenSSL's input comes from what the next IO delivered. Nothing
    // is handed over on a server stream before its start was examined for a
    // "CONNECT" request, which is not TLS.
    int read(void* buffer, int length) override {
        if (length <= 0) return 0;
        if (cipherIn.isEmpty() || (!isClient && !firstPacketsDone)) P2P_THROW(ESocketWouldBlock);
        const uint32_t n = std::min(static_cast<uint32_t>(length), cipherIn.size());
        std::memcpy(buffer, cipherIn.data(), n);
        dropFront(cipherIn, n);
        return static_cast<int>(n);
    }

    void close() override {
        log(kLogError, "TlsIoPriv", "close", "close");
        if (owner.hasNext()) owner.getNext()->close();
    }

    bool isOver() const noexcept { return closed.load() || shutDown.load(); }

    bool plainInEmpty() {
        Lock hold(plainInLock);
        return plainIn.isEmpty();
    }

    void markReadable() {
        Lock hold(readableLock);
        nextReadable = true;
    }

    bool takeReadable() {
        Lock hold(readableLock);
        const bool was = nextReadable;
        nextReadable = false;
        return was;
    }

    bool treatFirstPackets(bool& write);
    void transmit(bool read, bool write);

    TlsIO& owner;
    std::atomic<bool> firstPacketsDone{false};
    std::unique_ptr<tls::SCallback> callback;
    // Held by the pump and by every call into the connection.
    Mutex lock;
    Memory cipherIn;
    Memory cipherOut;
    Mutex plainInLock;
    Memory plainIn;
    Mutex plainOutLock;
    Memory plainOut;
    std::atomic<bool> closed{false};
    std::atomic<bool> shutDown{false};
    std::unique_ptr<char[]> workBuffer;
    gc::Ptr<CosmicTick> tick;
    std::atomic<bool> isClient{false};
    std::atomic<bool> handshakeDone{false};
    // setConnectState or setAcceptState was called (under `lock`).
    bool roleSet = false;
    CriticalSection readableLock;
    bool nextReadable = false;
    // User writes go one at a time, so that the bytes of one cannot be
    // taken for a repetition of another's.
    Mutex writeLock;
    std::atomic<uint32_t> pendingWrite{0};
    std::atomic<bool> blocking{true};
    // setHardClose was called: close resets the connection without waiting.
    std::atomic<bool> hardClose{false};
    tls::Ssl ssl;
    tls::X509 peerCertificate;
};

bool TlsIOPriv::treatFirstPackets(bool& write) {
    if (takeReadable()) {
        try {
            int n = owner.getNext()->read(workBuffer.get(), kWorkBufferSize, noMutex);
            if (n > 0) cipherIn.append(workBuffer.get(), static_cast<uint32_t>(n));
        } catch (const ESocketWouldBlock&) {
            log(kLogTrace, "TlsPriv", "treatFirstPackets", "EWOULDBLOCK during recv()");
        } catch (const ESocketNullByteRecv&) {
            log(kLogTrace, "TlsPriv", "treatFirstPackets", "connection closed");
            closed = true;
            return false;
        } catch (const Exception& e) {
            log(kLogTrace, "TlsPriv", "treatFirstPackets", String("exception ") + e.toString());
            closed = true;
            return false;
        }
    }
    uint32_t consumed = 0;
    switch (tls::ConnectPreamble::examine(cipherIn.data(), cipherIn.size(), consumed)) {
        case tls::ConnectPreamble::Wait:
            return false;
        case tls::ConnectPreamble::NoPreamble:
            firstPacketsDone = true;
            return true;
        case tls::ConnectPreamble::TooLong:
            log(kLogError, "TlsPriv", "treatFirstPackets", "CONNECT request too long, connection refused");
            cipherIn.clear();
            closed = true;
            return false;
        case tls::ConnectPreamble::Request:
            break;
    }
    dropFront(cipherIn, consumed);
    cipherOut.append(tls::ConnectPreamble::kAnswer, tls::ConnectPreamble::kAnswerLength);
    write = true;
    firstPacketsDone = true;
    return true;
}

void TlsIOPriv::transmit(bool read, bool write) {
    Lock hold(lock);
    const bool callerWrite = write;
    if (!isClient && !firstPacketsDone && read) {
        if (!treatFirstPackets(write)) return;
    }
    bool progress = true;
    while (progress) {
        progress = false;
        bool readNow = read;

        // Plaintext of the user into records.
        if (handshakeDone && write) {
            Lock plain(plainOutLock);
            while (!plainOut.isEmpty() && !isOver()) {
                const uint32_t n = std::min(plainOut.size(), kMaxRecordWrite);
                const int r = ssl.write(plainOut.data(), static_cast<int>(n));
                const int e = ssl.getError(r);
                if (r > 0 && e == SSL_ERROR_NONE) {
                    dropFront(plainOut, static_cast<uint32_t>(r));
                    progress = true;
                    continue;
                }
                if (e == SSL_ERROR_WANT_READ) {
                    log(kLogTrace, "TlsIoPriv", "transmit", "WANTREAD during tls.write()");
                    readNow = true;
                } else if (e == SSL_ERROR_WANT_WRITE) {
                } else if (e == SSL_ERROR_ZERO_RETURN) {
                    ssl.shutdown();
                    closed = true;
                } else {
                    log(kLogTrace, "TlsIoPriv", "transmit",
                        String("error ") + String::fromInt(e) + " during tls.write(), errorStack=" + tls::errorStack());
                    closed = true;
                }
                break;
            }
        }

        // Records (or the answer to a "CONNECT" request) to the next IO.
        while (write && !cipherOut.isEmpty() && !closed) {
            try {
                const uint32_t n = std::min(cipherOut.size(), kMaxSocketWrite);
                const int sent = owner.getNext()->write(cipherOut.data(), n, noMutex);
                if (sent > 0) {
                    dropFront(cipherOut, static_cast<uint32_t>(sent));
                    progress = true;
                }
            } catch (const ESocketWouldBlock&) {
                if (callerWrite) throw;
                log(kLogTrace, "TlsIoPriv", "transmit", "sleeping because of EWouldBlock");
                sleepUnlocked(50, noMutex);
            } catch (const Exception&) {
                closed = true;
            }
        }
        write = callerWrite;

        // What the next IO has for us.
        if (readNow && !closed && takeReadable()) {
            try {
                int n = owner.getNext()->read(workBuffer.get(), kWorkBufferSize, noMutex);
                if (n > 0) {
                    cipherIn.append(workBuffer.get(), static_cast<uint32_t>(n));
                    progress = true;
                }
            } catch (const ESocketWouldBlock&) {
                log(kLogTrace, "TlsPriv", "transmit", "EWOULDBLOCK during recv()");
            } catch (const ESocketNullByteRecv&) {
                closed = true;
                return;
            } catch (const Exception&) {
                closed = true;
            }
        }

        // Records into plaintext for the user.
        if (handshakeDone && !cipherIn.isEmpty() && !shutDown) {
            Lock plain(plainInLock);
            int r;
            for (;;) {
                char* at = plainIn.reserveAppend(kWorkBufferSize);
                r = ssl.read(at, static_cast<int>(kWorkBufferSize));
                if (r <= 0) break;
                plainIn.resize(plainIn.size() + static_cast<uint32_t>(r));
                progress = true;
            }
            const int e = ssl.getError(r);
            if (e == SSL_ERROR_NONE || e == SSL_ERROR_WANT_READ) {
            } else if (e == SSL_ERROR_WANT_WRITE) {
                log(kLogTrace, "TlsIoPriv", "transmit", "WANTWRITE during tls.read()");
                write = true;
            } else if (e == SSL_ERROR_ZERO_RETURN) {
                ssl.shutdown();
                closed = true;
            } else {
                closed = true;
                log(kLogTrace, "TlsIoPriv", "transmit",
                    String("error ") + String::fromInt(e) + " during tls.read(), errorStack=" + tls::errorStack());
            }
        }
    }
}

// ---- TlsIO

TlsIO::TlsIO() : settings(nullptr), priv(new TlsIOPriv(*this)) {}

TlsIO::~TlsIO() {
    try {
        TlsIO::close();
    } catch (const Exception& e) {
        log(kLogError, "TlsIO", "TlsIO", String("exception when closing:") + e.toString());
    } catch (...) {
        log(kLogError, "TlsIO", "TlsIO", "exception when closing:");
    }
    // The connection goes while this object is still whole: its BIO may call back.
    priv.reset();
}

gc::Ptr<IO> TlsIO::getTlsLayer() { return gc::Ptr<IO>(this); }
gc::Ptr<IO> TlsIO::getTlsLayer() const { return gc::Ptr<IO>(const_cast<TlsIO*>(this)); }

bool TlsIO::canRead() { return !priv->plainInEmpty() || !priv->isOver(); }
bool TlsIO::canWrite() { return !priv->isOver(); }

void TlsIO::setNonBlocking() {
    priv->blocking = false;
    getNext()->setNonBlocking();
}

void TlsIO::setBlocking() {
    priv->blocking = true;
    getNext()->setBlocking();
}

void TlsIO::init() {
    IO::init();
    Lock hold(priv->lock);
    createSsl();
    priv->callback.reset(new tls::SCallback);
    priv->callback->setNotify(priv.get());
    priv->ssl.setBio(*priv->callback, *priv->callback);
}

void TlsIO::setContext(TlsData* data) { settings = data; }
bool TlsIO::hasContext() { return settings != nullptr; }

TlsData& TlsIO::getContext() {
    if (!settings) P2P_THROW(ETlsIO);
    return *settings;
}

const TlsData& TlsIO::getContext() const {
    if (!settings) P2P_THROW(ETlsIO);
    return *settings;
}

void TlsIO::createSsl() {
    Lock hold(priv->lock);
    priv->ssl = tls::Ssl(getContext().getContext());
}

void TlsIO::connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String& text) {
    getNext()->connect(address, timeoutMs, lock, text);
    if (!priv->ssl.isValid()) P2P_THROW(ETlsIO);
    {
        Lock hold(priv->lock);
        priv->ssl.setConnectState();
        priv->isClient = true;
        priv->roleSet = true;
        // The server name extension carries host names only.
        const String& host = address.host();
        if (!host.isEmpty() && !isAddressLiteral(host)) priv->ssl.setServerName(host);
    }
    if (!handshake(static_cast<uint32_t>(timeoutMs), lock)) P2P_THROW(ETlsIO);
    checkCertificat();
}

void TlsIO::handshakeStep(int& result, int& error) {
    Lock hold(priv->lock);
    // A server that reaches its handshake through write or hasData, before
    // any select, takes its role here, once.
    if (!priv->roleSet) {
        if (priv->isClient)
            priv->ssl.setConnectState();
        else
            priv->ssl.setAcceptState();
        priv->roleSet = true;
    }
    result = priv->isClient ? priv->ssl.connect() : priv->ssl.accept();
    error = priv->ssl.getError(result);
}

void TlsIO::handshakeDoneNow() {
    {
        Lock hold(priv->lock);
        priv->peerCertificate = priv->ssl.getPeerCertificate();
        priv->handshakeDone = true;
    }
    // Records that came in one piece with the peer's last handshake message
    // (a client's first data right behind its Finished) wait in cipherIn:
    // decrypted now, as the peer may send nothing more until answered.
    priv->transmit(false, false);
}

bool TlsIO::handshake(uint32_t timeoutMs, IMutex& lock) {
    if (priv->handshakeDone) return true;
    TickDeadline deadline(priv->tick, timeoutMs);
    for (;;) {
        int r, e;
        handshakeStep(r, e);
        priv->transmit(false, true);
        if (priv->closed) P2P_THROW(ESocketNullByteRecv);
        if (r > 0) {
            handshakeDoneNow();
            return true;
        }
        if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
            analyze(e);
            P2P_THROW(ETlsIO);
        }
        if (getNext()->select(deadline.wait(kMinWait), lock)) {
            priv->markReadable();
            priv->transmit(true, false);
        }
        if (deadline.reached()) break;
    }
    return priv->handshakeDone;
}

bool TlsIO::tryHandshake(bool readable) {
    if (priv->handshakeDone) return true;
    if (readable) {
        priv->markReadable();
        priv->transmit(true, false);
    }
    int r, e;
    handshakeStep(r, e);
    if (e != SSL_ERROR_NONE && e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) {
        analyze(e);
        P2P_THROW(ETlsIO);
    }
    priv->transmit(true, true);
    if (r < 1) return false;
    handshakeDoneNow();
    return true;
}

void TlsIO::analyze(int error) {
    String text = protocolName();
    switch (error) {
        case SSL_ERROR_ZERO_RETURN:
            log(kLogTrace, "TlsIO", "analyze", text + ": ZERO_RETURN: The TLS/SSL connection has been closed");
            P2P_THROW(ETlsIOZeroReturn);
        case SSL_ERROR_WANT_CONNECT:
            log(kLogTrace, "TlsIO", "analyze", text + ": WANT_CONNECT: The operation did not complete");
            P2P_THROW(ETlsIOWantConnect);
        case SSL_ERROR_WANT_ACCEPT:
            log(kLogTrace, "TlsIO", "analyze", text + ": WANT_ACCEPT: The operation did not complete");
            P2P_THROW(ETlsIOWantAccept);
        case SSL_ERROR_WANT_X509_LOOKUP:
            log(kLogTrace, "TlsIO", "analyze", text + ": WANT_X509_LOOKUP: The operation did not complete");
            P2P_THROW(ETlsIOWantX509Lookup);
        case SSL_ERROR_SYSCALL:
            if (protocol() == TCP) log(kLogTrace, "TlsIO", "analyze", text + ": SYSCALL: Some I/O error occurred");
            P2P_THROW(ETlsIOSyscall);
        case SSL_ERROR_SSL: {
            const tls::Context& context = getContext().getContext();
            String message = text + ": (" + String::fromInt(error) + "):" + " stack=" + tls::errorStack() + " (" +
                             "s=" + String::fromInt(context.getSessionNumber()) + "," +
                             "c=" + String::fromInt(context.getSessionConnect()) + "," +
                             "cg=" + String::fromInt(context.getSessionConnectGood()) + "," +
                             "a=" + String::fromInt(context.getSessionAccept()) + "," +
                             "ag=" + String::fromInt(context.getSessionAcceptGood()) + ") " + peerAddress().toString();
            log(kLogTrace, "TlsIO", "analyze", message);
            P2P_THROW(ETlsIO);
        }
        default:
            return;
    }
}

void TlsIO::shutdown(int) {
    if (priv->closed || priv->shutDown.exchange(true)) return;
    if (!priv->handshakeDone) return;
    {
        Lock hold(priv->lock);
        priv->ssl.shutdown();
    }
    priv->transmit(true, true);
    // The close notification ends the TLS stream both ways; underneath only
    // our sending side ends. A socket shut for reading answers any byte that
    // still comes (a session ticket, the peer's own close notification) with
    // a reset, which throws away what we wrote and the system has not sent yet.
    getNext()->shutdown(SHUT_WR);
}

void TlsIO::close() {
    shutdown(2);
    lingerBeforeClose();
    IO::close();
}

void TlsIO::setHardClose() {
    priv->hardClose = true;
    IO::setHardClose();
}

// A socket closed with unread bytes, or receiving bytes once closed, resets
// the connection, and a reset drops whatever of ours is still queued. So once
// our side has ended, what the peer still sends (session tickets, its own
// close notification) is read off and dropped until the peer has acknowledged
// all we sent or has ended its side, for kCloseLingerMs at most. Not needed
// before the handshake (no user data was sent), once the peer's stream has
// ended, or when a hard close was asked for.
void TlsIO::lingerBeforeClose() {
    if (!hasNext() || !priv->handshakeDone || priv->closed || priv->hardClose) return;
    gc::Ptr<IO> next = getNext();
    std::unique_ptr<char[]> sink(new char[kWorkBufferSize]);
    TickDeadline deadline(priv->tick, kCloseLingerMs);
    try {
        for (;;) {
            if (next->select(0, noMutex)) {
                try {
                    next->read(sink.get(), kWorkBufferSize, noMutex);
                } catch (const ESocketWouldBlock&) {
                }
            } else if (unacknowledgedBytes(next->handle()) == 0) {
                return;
            } else {
                next->select(kCloseLingerStepMs, noMutex);
            }
            if (deadline.exceeded()) {
                log(kLogTrace, "TlsIO", "close", "the peer did not take all that was sent in time");
                return;
            }
        }
    } catch (const Exception&) {
        // The end of the peer's stream (or of the connection): nothing more comes.
    }
}

Memory TlsIO::read(unsigned max, IMutex& lock) {
    Memory m;
    if (max == 0) return m;
    char* at = m.reserveAppend(max);
    const int n = read(at, max, lock);
    if (n <= 0) return Memory();
    m.resize(static_cast<uint32_t>(n));
    return m;
}

int TlsIO::read(void* buffer, unsigned length, IMutex& lock) {
    Lock hold(priv->plainInLock);
    if (priv->blocking) {
        while (priv->plainIn.isEmpty() && !priv->isOver()) {
            Unlock waiting(priv->plainInLock);
            waitForData(kMinWait, lock, true);
        }
    }
    if (priv->plainIn.isEmpty()) {
        if (!priv->blocking && !priv->isOver()) P2P_THROW(ESocketWouldBlock);
        P2P_THROW(ESocketNullByteRecv);
    }
    const uint32_t n = std::min(static_cast<uint32_t>(length), priv->plainIn.size());
    std::memcpy(buffer, priv->plainIn.data(), n);
    dropFront(priv->plainIn, n);
    return static_cast<int>(n);
}

int TlsIO::write(const String& data, IMutex& lock) { return write(data.data(), data.length(), lock); }

int TlsIO::write(const void* data, unsigned length, IMutex& lock) {
    if (!priv->ssl.isValid()) P2P_THROW(ETlsIO);
    if (priv->isOver()) P2P_THROW(ESocketNullByteSent);
    if (!priv->handshakeDone && !handshake(10000, noMutex)) P2P_THROW(ETlsIO);
    if (length == 0) return 0;
    {
        Unlock released(lock);
        Lock serial(priv->writeLock);
        {
            Lock plain(priv->plainOutLock);
            const uint32_t pending = priv->pendingWrite;
            if (pending == 0) {
                priv->plainOut.append(data, length);
                priv->pendingWrite = length;
            } else if (pending < length) {
                // A repeated call that brings more than was queued: the rest follows.
                priv->plainOut.append(static_cast<const char*>(data) + pending, length - pending);
                priv->pendingWrite = length;
            }
        }
        priv->transmit(false, true);
        Lock plain(priv->plainOutLock);
        const uint32_t pending = priv->pendingWrite;
        priv->pendingWrite = pending > length ? pending - length : 0;
    }
    return static_cast<int>(length);
}

bool TlsIO::select(int timeoutMs, IMutex& lock) { return waitForData(timeoutMs, lock, false); }

bool TlsIO::waitForData(int timeoutMs, IMutex& lock, bool forRead) {
    if (!priv->ssl.isValid()) P2P_THROW(ETlsIO);
    if (priv->shutDown) {
        if (forRead) return false;
        P2P_THROW(ETlsIO);
    }
    if (!priv->handshakeDone) {
        {
            // The role is set once: setting it again would restart a
            // handshake that an earlier select began.
            Lock hold(priv->lock);
            if (!priv->roleSet) {
                priv->isClient = false;
                priv->ssl.setAcceptState();
                priv->roleSet = true;
            }
        }
        if (!handshake(static_cast<uint32_t>(timeoutMs), lock)) {
            // A read waits for a slow handshake as long as for data.
            if (forRead) return false;
            P2P_THROW(ETlsIO);
        }
    }
    if (!priv->plainInEmpty()) return true;
    if (priv->closed) {
        if (forRead) return true;
        P2P_THROW(ETlsIO);
    }
    TickDeadline deadline(priv->tick, static_cast<uint32_t>(timeoutMs));
    while (!priv->isOver() && !deadline.exceeded()) {
        const bool readable = getNext()->select(deadline.wait(kMinWait), lock);
        if (hasData(readable)) return true;
    }
    return false;
}

bool TlsIO::hasData(bool readable) {
    if (!priv->handshakeDone) {
        if (!tryHandshake(readable)) return false;
    } else if (readable) {
        priv->markReadable();
        priv->transmit(true, false);
    }
    return !priv->plainInEmpty() || priv->closed;
}

void TlsIO::checkCertificat() {
    if (!settings || !settings->isVerifyPeer()) return;
    if (!priv->ssl.isValid() || !priv->handshakeDone) P2P_THROW(ETlsIO);
    tls::X509 certificate;
    {
        Lock hold(priv->lock);
        if (priv->ssl.getVerifyResult() != X509_V_OK) P2P_THROW(ETlsIO);
        certificate = priv->ssl.getPeerCertificate();
    }
    // No certificate at all verifies "OK" too: it is no proof of anything.
    if (!certificate.isValid()) P2P_THROW(ETlsIO);
    const List<String> allowed = settings->getPeerNames();
    if (!settings->isCheckPeerNames() || allowed.isEmpty()) return;
    const String commonName = certificate.getSubjectName().getCommonName();
    const Vector<String> dnsNames = certificate.getDnsNames();
    if (tls::peerNameAllowed(allowed, commonName, dnsNames)) return;
    log(kLogError, "TlsIO", "checkCertificat", tls::peerNameRefusal(allowed, commonName, dnsNames));
    P2P_THROW(ETlsIO);
}

String TlsIO::getAttribute(const String& name) {
    if (!priv->handshakeDone) {
        log(kLogError, "TlsIO", "getAttribute", "handshake not completed !");
        return String();
    }
    tls::X509 certificate;
    {
        Lock hold(priv->lock);
        certificate = priv->peerCertificate;
    }
    if (!certificate.isValid()) return String();
    tls::X509Name subject = certificate.getSubjectName();
    if (!subject.isValid()) return String();
    if (name == "cn") return subject.getCommonName();
    if (name == "o") return subject.getOrganization();
    if (name == "ou") return subject.getOrganizationalUnit();
    return String();
}

bool TlsIO::isOldKorvelPki() {
    if (!settings || !settings->isVerifyPeer()) return false;
    if (!priv->ssl.isValid()) {
        log(kLogError, "TlsIO", "isOldKorvelPki", "tls not valid!");
        return false;
    }
    tls::X509 certificate;
    {
        Lock hold(priv->lock);
        certificate = priv->peerCertificate;
    }
    return certificate.isV20();
}

IO* TlsIO::create() { return new (std::nothrow) TlsIO(); }

// ---- TlsServerIO

TlsServerIO::TlsServerIO() noexcept : settings(nullptr) {}
TlsServerIO::~TlsServerIO() = default;

gc::Ptr<IO> TlsServerIO::getTlsLayer() { return gc::Ptr<IO>(this); }
gc::Ptr<IO> TlsServerIO::getTlsLayer() const { return gc::Ptr<IO>(const_cast<TlsServerIO*>(this)); }

void TlsServerIO::setContext(TlsData* data) { settings = data; }

TlsIO* TlsServerIO::createConnection(IO*, int, IMutex&) { return new TlsIO(); }

IO* TlsServerIO::accept(int timeoutMs, IMutex& lock) {
    gc::Ptr<IO> accepted(getNext()->accept(timeoutMs, lock));
    if (!accepted) return nullptr;
    TlsIO* io = createConnection(accepted.get(), timeoutMs, lock);
    try {
        io->setNext(accepted);
        io->setContext(settings);
        io->init();
    } catch (...) {
        delete io;
        throw;
    }
    return io;
}

IO* TlsServerIO::create() { return new (std::nothrow) TlsServerIO(); }

// ---- the "ssl" filters

namespace {

void registerSslFilters() {
    IO::registerFilter(String("ssl"), &TlsIO::create, IO::Client);
    IO::registerFilter(String("ssl"), &TlsServerIO::create, IO::Server);
}

void unregisterSslFilters() {
    for (int role : {IO::Client, IO::Server}) {
        try {
            IO::unregisterFilter(String("ssl"), role);
        } catch (const Exception&) {
        }
    }
}

}  // namespace

P2P_STATIC(sslFilters, &registerSslFilters, &unregisterSslFilters);

}  // namespace p2ptoolkit
