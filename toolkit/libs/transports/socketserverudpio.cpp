#include "toolkit/libs/transports/socketserverudpio.h"

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/transports/socketudpio.h"
#include "toolkit/libs/transports/virtualsocketudpio.h"

namespace p2ptoolkit {

SocketServerUdpIO::SocketServerUdpIO() : m_link(new Link(this)) { m_socket.setProtocol(UDP); }

SocketServerUdpIO::~SocketServerUdpIO() {
    // From here on no virtual socket reaches this server.
    m_link->detach();
    std::deque<VirtualSocketUdpIO*> pending;
    {
        Lock hold(m_peersLock);
        pending.swap(m_accepted);
        m_peers.clear();
    }
    // Never handed out: nobody else holds them.
    for (VirtualSocketUdpIO* virtualSocket : pending) delete virtualSocket;
    if (m_socket.isValid()) m_socket.close();
}

bool SocketServerUdpIO::isOpen() const { return m_socket.isValid(); }

void SocketServerUdpIO::init() { m_socket.setProtocol(UDP); }

void SocketServerUdpIO::listen(const SocketAddress& address, bool reuseAddress, int, const String&) {
    m_socket.bind(address, reuseAddress);
    m_socket.setBroadcast(true);
}

void SocketServerUdpIO::shutdown(int how) {
    // Marked first: a thread that the shutdown wakes in accept sees it.
    m_closed.store(true);
    m_socket.shutdown(how);
}

void SocketServerUdpIO::close() {
    m_closed.store(true);
    m_socket.close();
}

bool SocketServerUdpIO::deliver(const char* data, uint32_t length, const SocketAddress& from) {
    const String key = from.toString();
    Lock hold(m_peersLock);
    VirtualSocketUdpIO* known = nullptr;
    if (m_peers.lookup(key, known) && known) {
        known->push(data, length);
        return false;
    }
    VirtualSocketUdpIO* fresh = new VirtualSocketUdpIO(this, Memory(data, length), from);
    m_accepted.push_back(fresh);
    m_peers.set(key, fresh);
    return true;
}

bool SocketServerUdpIO::select(int timeoutMs, IMutex& lock) {
    {
        Lock hold(m_peersLock);
        if (!m_accepted.empty()) return true;
    }
    const bool unlimited = static_cast<uint32_t>(timeoutMs) == kInfinite;
    uint32_t remaining = static_cast<uint32_t>(timeoutMs);
    while (m_socket.isValid()) {
        const int64_t start = monotonicMs();
        Socket::selectFlags flags;
        flags.read = true;
        flags.except = true;
        m_socket.select(flags, remaining, lock);
        if (flags.read) {
            if (m_buffer.size() < kMaxDatagram) m_buffer.resize(kMaxDatagram);
            SocketAddress from;
            int n = m_socket.recvfrom(m_buffer.data(), kMaxDatagram, from, lock);
            if (n > 0 && deliver(m_buffer.data(), static_cast<uint32_t>(n), from)) return true;
        }
        if (flags.except) {
            log(0, "SocketServerUdpIO", "select", "select error");
            P2P_THROW(ESocketServerUdpIO);
        }
        if (!unlimited) {
            const int64_t elapsed = monotonicMs() - start;
            if (elapsed < 0 || elapsed >= int64_t(remaining)) return false;
            remaining -= static_cast<uint32_t>(elapsed);
        }
    }
    return false;
}

IO* SocketServerUdpIO::accept(int timeoutMs, IMutex& lock) {
    for (;;) {
        {
            Lock hold(m_peersLock);
            if (m_closed.load()) return nullptr;
            if (!m_accepted.empty()) {
                VirtualSocketUdpIO* next = m_accepted.front();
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

SocketAddress SocketServerUdpIO::localAddress() const { return m_socket.localAddress(); }

int SocketServerUdpIO::handle() { return m_socket.handle(); }

int SocketServerUdpIO::sendTo(const void* data, uint32_t length, const SocketAddress& peer, IMutex& lock) {
    if (!m_socket.isValid()) return 0;
    return m_socket.sendto(data, length, peer, lock);
}

void SocketServerUdpIO::removeVirtual(VirtualSocketUdpIO* virtualSocket) {
    const String key = virtualSocket->peerAddress().toString();
    Lock hold(m_peersLock);
    VirtualSocketUdpIO* known = nullptr;
    if (m_peers.lookup(key, known) && known == virtualSocket) m_peers.remove(key);
}

void SocketServerUdpIO::pushAccepted(VirtualSocketUdpIO* virtualSocket) {
    Lock hold(m_peersLock);
    m_accepted.push_back(virtualSocket);
}

uint32_t SocketServerUdpIO::peerCount() {
    Lock hold(m_peersLock);
    return m_peers.size();
}

uint32_t SocketServerUdpIO::acceptedCount() {
    Lock hold(m_peersLock);
    return static_cast<uint32_t>(m_accepted.size());
}

IO* SocketServerUdpIO::create() { return new SocketServerUdpIO(); }

void SocketServerUdpIO::registerCreators() {
    IO::registerCreator(&SocketServerUdpIO::create, Server, UDP);
    IO::registerCreator(&SocketUdpIO::create, Client, UDP);
}

namespace {

// The UDP creators stay registered until the process ends.
void registerUdpCreators() { SocketServerUdpIO::registerCreators(); }

}  // namespace

P2P_STATIC(ioRegistries, &registerUdpCreators, nullptr);

}  // namespace p2ptoolkit
