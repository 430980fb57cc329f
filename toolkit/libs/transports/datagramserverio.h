// p2ptoolkit::DatagramServerIO: what the datagram servers (UDP, ICMP) share.
// One bound socket receives from many peers; the peers are told apart by the
// printed address the server files them under. The first datagram of a new
// peer makes a virtual socket, queued for accept; later datagrams go to that
// virtual socket. How a datagram is received and handed to a known peer is
// each server's own (its select and deliver).
//
// Owner is the derived class, Peer its virtual socket class, which must
// offer peerAddress(). Each server instantiates its base in its own .cpp
// (declared extern in its header), so that a program using a server links the
// server's unit, and with it the registration of its creators.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <utility>

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/net/socket2.h"

namespace p2ptoolkit {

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

template <class Owner, class Peer>
class DatagramServerIO : public IO {
public:
    using Link = ServerLink<Owner>;

    bool isOpen() const override { return m_socket.isValid(); }
    // The oldest new peer, waiting for one as long as it takes; null once the
    // server is closed or when its socket is not open.
    IO* accept(int timeoutMs, IMutex& lock) override;
    void shutdown(int how) override;
    void close() override;
    bool hasData(bool readable) override { return readable; }
    SocketAddress localAddress() const override;
    int handle() override;

    // Sends one datagram to the peer; 0 when the socket is not open.
    int sendTo(const void* data, uint32_t length, const SocketAddress& peer, IMutex& lock);
    // Forgets the virtual socket (when it is the one known for its peer).
    void removeVirtual(Peer* virtualSocket);
    // Queues a virtual socket for accept; the server owns it until then.
    void pushAccepted(Peer* virtualSocket);

    const gc::Ptr<Link>& link() const noexcept { return m_link; }
    Socket& socket() noexcept { return m_socket; }
    uint32_t peerCount();
    uint32_t acceptedCount();

protected:
    // `self` is the derived server, the one the link leads to.
    DatagramServerIO(Owner* self, int protocolId) : m_link(new Link(self)) { m_socket.setProtocol(protocolId); }
    ~DatagramServerIO() override = default;

    // Called first by the derived destructor, while the server is whole:
    // detaches the virtual sockets still known, frees those not yet handed
    // out by accept and closes the socket.
    void teardown();
    // True when a new peer waits for accept.
    bool hasAccepted();
    // Files a datagram of `from` under its peer: pushToKnown(virtual) for a
    // known peer (false), else a virtual socket made by makeNew() is filed
    // and queued for accept (true). Both run with the peer table held.
    template <class PushToKnown, class MakeNew>
    bool route(const SocketAddress& from, PushToKnown&& pushToKnown, MakeNew&& makeNew);

    Socket m_socket;
    gc::Ptr<Link> m_link;
    // Guards m_peers and m_accepted.
    Mutex m_peersLock;
    // By the printed address of each peer; not counted references.
    Dict<String, Peer*> m_peers;
    std::deque<Peer*> m_accepted;
    std::atomic<bool> m_closed{false};
    // The receive buffer of the server's thread.
    Memory m_buffer;
};

template <class Owner, class Peer>
void DatagramServerIO<Owner, Peer>::teardown() {
    // From here on no virtual socket reaches this server.
    m_link->detach();
    std::deque<Peer*> pending;
    {
        Lock hold(m_peersLock);
        pending.swap(m_accepted);
        m_peers.clear();
    }
    // Never handed out: nobody else holds them.
    for (Peer* virtualSocket : pending) delete virtualSocket;
    if (m_socket.isValid()) m_socket.close();
}

template <class Owner, class Peer>
void DatagramServerIO<Owner, Peer>::shutdown(int how) {
    // Marked first: a thread that the shutdown wakes in accept sees it.
    m_closed.store(true);
    m_socket.shutdown(how);
}

template <class Owner, class Peer>
void DatagramServerIO<Owner, Peer>::close() {
    m_closed.store(true);
    m_socket.close();
}

template <class Owner, class Peer>
IO* DatagramServerIO<Owner, Peer>::accept(int timeoutMs, IMutex& lock) {
    for (;;) {
        {
            Lock hold(m_peersLock);
            if (m_closed.load()) return nullptr;
            if (!m_accepted.empty()) {
                Peer* next = m_accepted.front();
                m_accepted.pop_front();
                return next;
            }
        }
        // Nothing can come on a socket that is not open: waiting would spin.
        if (!m_socket.isValid()) return nullptr;
        try {
            select(timeoutMs, lock);
        } catch (const Exception&) {
            // A close or a shutdown from another thread ends the wait.
            if (m_closed.load()) return nullptr;
            throw;
        }
    }
}

template <class Owner, class Peer>
SocketAddress DatagramServerIO<Owner, Peer>::localAddress() const {
    return m_socket.localAddress();
}

template <class Owner, class Peer>
int DatagramServerIO<Owner, Peer>::handle() {
    return m_socket.handle();
}

template <class Owner, class Peer>
int DatagramServerIO<Owner, Peer>::sendTo(const void* data, uint32_t length, const SocketAddress& peer, IMutex& lock) {
    if (!m_socket.isValid()) return 0;
    return m_socket.sendto(data, length, peer, lock);
}

template <class Owner, class Peer>
void DatagramServerIO<Owner, Peer>::removeVirtual(Peer* virtualSocket) {
    const String key = virtualSocket->peerAddress().toString();
    Lock hold(m_peersLock);
    Peer* known = nullptr;
    if (m_peers.lookup(key, known) && known == virtualSocket) m_peers.remove(key);
}

template <class Owner, class Peer>
void DatagramServerIO<Owner, Peer>::pushAccepted(Peer* virtualSocket) {
    Lock hold(m_peersLock);
    m_accepted.push_back(virtualSocket);
}

template <class Owner, class Peer>
uint32_t DatagramServerIO<Owner, Peer>::peerCount() {
    Lock hold(m_peersLock);
    return m_peers.size();
}

template <class Owner, class Peer>
uint32_t DatagramServerIO<Owner, Peer>::acceptedCount() {
    Lock hold(m_peersLock);
    return static_cast<uint32_t>(m_accepted.size());
}

template <class Owner, class Peer>
bool DatagramServerIO<Owner, Peer>::hasAccepted() {
    Lock hold(m_peersLock);
    return !m_accepted.empty();
}

template <class Owner, class Peer>
template <class PushToKnown, class MakeNew>
bool DatagramServerIO<Owner, Peer>::route(const SocketAddress& from, PushToKnown&& pushToKnown, MakeNew&& makeNew) {
    const String key = from.toString();
    Lock hold(m_peersLock);
    Peer* known = nullptr;
    if (m_peers.lookup(key, known) && known) {
        pushToKnown(*known);
        return false;
    }
    Peer* fresh = makeNew();
    m_accepted.push_back(fresh);
    m_peers.set(key, fresh);
    return true;
}

}  // namespace p2ptoolkit
