// p2ptoolkit::SocketServerUdpIO: a bound UDP socket that sorts what it
// receives by sender. The first datagram of a new sender makes a
// VirtualSocketUdpIO, handed out by accept as that peer's connection; later
// datagrams of the sender go into its queue. One thread drives the server
// (select, accept); the virtual sockets may be used on other threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <shared_mutex>

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/net/socket2.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(ESocketServerUdpIO, IOException);

class VirtualSocketUdpIO;

// The virtual sockets' way to their server. It is counted, so that it lives
// as long as the last of them; the server clears it when it goes. A call made
// through it holds it shared, so the server cannot go away during the call.
template <class Server>
class ServerLink : public gc::ObjectDelete {
public:
    explicit ServerLink(Server* server) noexcept : m_server(server) {}
    const char* className() const override { return "ServerLink"; }

    // f(server), with null once the server is gone.
    template <class F>
    decltype(auto) with(F&& f) const {
        std::shared_lock<std::shared_mutex> hold(m_lock);
        return f(m_server);
    }
    // Waits for the calls in progress, then clears the link.
    void detach() noexcept {
        std::unique_lock<std::shared_mutex> hold(m_lock);
        m_server = nullptr;
    }

private:
    mutable std::shared_mutex m_lock;
    Server* m_server;
};

class SocketServerUdpIO : public IO {
public:
    using Link = ServerLink<SocketServerUdpIO>;
    // The largest datagram received whole.
    static constexpr uint32_t kMaxDatagram = 65535;

    SocketServerUdpIO();
    // Detaches the virtual sockets still known and frees those not yet
    // handed out by accept.
    ~SocketServerUdpIO() override;

    const char* className() const override { return "SocketServerUdpIO"; }
    bool isOpen() const override;
    void init() override;
    // The oldest new peer, waiting for one as long as it takes; null once the
    // server is closed or when its socket is not open.
    IO* accept(int timeoutMs, IMutex& lock) override;
    // Binds (the backlog and the text are not used) and allows broadcast.
    void listen(const SocketAddress& address, bool reuseAddress, int backlog, const String& text) override;
    void shutdown(int how) override;
    void close() override;
    // True when a new peer waits for accept; datagrams of known peers go into
    // their queues meanwhile. False when the time ran out.
    bool select(int timeoutMs, IMutex& lock) override;
    bool hasData(bool readable) override { return readable; }
    SocketAddress localAddress() const override;
    int handle() override;
    int protocol() override { return UDP; }

    // Sends one datagram to the peer; 0 when the socket is not open.
    int sendTo(const void* data, uint32_t length, const SocketAddress& peer, IMutex& lock);
    // Forgets the virtual socket (when it is the one known for its peer).
    void removeVirtual(VirtualSocketUdpIO* virtualSocket);
    // Queues a virtual socket for accept; the server owns it until then.
    void pushAccepted(VirtualSocketUdpIO* virtualSocket);

    const gc::Ptr<Link>& link() const noexcept { return m_link; }
    Socket& socket() noexcept { return m_socket; }
    uint32_t peerCount();
    uint32_t acceptedCount();

    static IO* create();
    // Registers create() for (server, UDP) and SocketUdpIO::create for (client, UDP).
    static void registerCreators();

private:
    // Hands the datagram to its sender's virtual socket; true when the sender
    // is new (its virtual socket now waits for accept).
    bool deliver(const char* data, uint32_t length, const SocketAddress& from);

    Socket m_socket;
    gc::Ptr<Link> m_link;
    // Guards m_peers and m_accepted.
    Mutex m_peersLock;
    // By the printed address of each peer; not counted references.
    Dict<String, VirtualSocketUdpIO*> m_peers;
    std::deque<VirtualSocketUdpIO*> m_accepted;
    std::atomic<bool> m_closed{false};
    Memory m_buffer;
};

}  // namespace p2ptoolkit
