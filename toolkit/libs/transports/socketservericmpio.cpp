#include "toolkit/libs/transports/socketservericmpio.h"

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/transports/socketicmpio.h"
#include "toolkit/libs/transports/virtualsocketicmpio.h"

namespace p2ptoolkit {

uint32_t TimerData::signaled(uint32_t period, int64_t now) {
    if (now < start) {
        log(2, "TimerData", "signaled", "back to the past!");
        start = now;
        return 0;
    }
    const int64_t elapsed = now - start;
    if (elapsed < int64_t(period)) return static_cast<uint32_t>(int64_t(period) - elapsed);
    start = now;
    return 0;
}

SocketServerIcmpIO::SocketServerIcmpIO() : m_link(new Link(this)) { m_socket.setProtocol(ICMP); }

SocketServerIcmpIO::~SocketServerIcmpIO() {
    m_link->detach();
    std::deque<VirtualSocketIcmpIO*> pending;
    {
        Lock hold(m_peersLock);
        pending.swap(m_accepted);
        m_peers.clear();
    }
    for (VirtualSocketIcmpIO* virtualSocket : pending) delete virtualSocket;
    if (m_socket.isValid()) m_socket.close();
}

bool SocketServerIcmpIO::isOpen() const { return m_socket.isValid(); }

void SocketServerIcmpIO::init() { m_socket.setProtocol(ICMP); }

void SocketServerIcmpIO::listen(const SocketAddress& address, bool, int, const String&) {
    m_socket.bind(address, false);
}

void SocketServerIcmpIO::shutdown(int how) {
    m_closed.store(true);
    m_socket.shutdown(how);
}

void SocketServerIcmpIO::close() {
    m_closed.store(true);
    m_socket.close();
}

bool SocketServerIcmpIO::deliver(const Memory& payload, const SocketAddress& host) {
    const String key = host.toString();
    Lock hold(m_peersLock);
    VirtualSocketIcmpIO* known = nullptr;
    if (m_peers.lookup(key, known) && known) {
        known->push(payload, m_closed);
        return false;
    }
    VirtualSocketIcmpIO* fresh = new VirtualSocketIcmpIO(this, payload, host);
    m_accepted.push_back(fresh);
    m_peers.set(key, fresh);
    return true;
}

bool SocketServerIcmpIO::select(int timeoutMs, IMutex& lock) {
    {
        Lock hold(m_peersLock);
        if (!m_accepted.empty()) return true;
    }
    const bool unlimited = static_cast<uint32_t>(timeoutMs) == kInfinite;
    uint32_t remaining = static_cast<uint32_t>(timeoutMs);
    while (m_socket.isValid()) {
        TimerData timer;
        timer.start = monotonicMs();
        Socket::selectFlags flags;
        flags.read = true;
        flags.except = true;
        m_socket.select(flags, remaining, lock);
        if (flags.read) {
            if (m_buffer.size() < SocketIcmpIO::kMaxDatagram) m_buffer.resize(SocketIcmpIO::kMaxDatagram);
            SocketAddress from;
            int n = m_socket.recvfrom(m_buffer.data(), SocketIcmpIO::kMaxDatagram, from, lock);
            if (n > 0) {
                Memory payload = SocketIcmpIO::withoutIpv4Header(m_buffer.data(), static_cast<uint32_t>(n));
                bool isNew;
                {
                    // Delivering may wait for a reader, which may need the
                    // caller's lock: it is not kept meanwhile.
                    Unlock released(lock);
                    isNew = deliver(payload, SocketIcmpIO::hostOnly(from));
                }
                if (isNew) return true;
            }
        }
        if (flags.except) {
            log(0, "SocketServerIcmpIO", "select", "select error");
            P2P_THROW(ESocketServerIcmpIO);
        }
        if (!unlimited) {
            remaining = timer.signaled(remaining, monotonicMs());
            if (remaining == 0) return false;
        }
    }
    return false;
}

IO* SocketServerIcmpIO::accept(int timeoutMs, IMutex& lock) {
    for (;;) {
        {
            Lock hold(m_peersLock);
            if (m_closed.load()) return nullptr;
            if (!m_accepted.empty()) {
                VirtualSocketIcmpIO* next = m_accepted.front();
                m_accepted.pop_front();
                return next;
            }
        }
        if (!m_socket.isValid()) return nullptr;
        try {
            select(timeoutMs, lock);
        } catch (const Exception&) {
            if (m_closed.load()) return nullptr;
            throw;
        }
    }
}

SocketAddress SocketServerIcmpIO::localAddress() const { return m_socket.localAddress(); }

int SocketServerIcmpIO::handle() { return m_socket.handle(); }

int SocketServerIcmpIO::sendTo(const void* data, uint32_t length, const SocketAddress& peer, IMutex& lock) {
    if (!m_socket.isValid()) return 0;
    return m_socket.sendto(data, length, peer, lock);
}

void SocketServerIcmpIO::removeVirtual(VirtualSocketIcmpIO* virtualSocket) {
    const String key = virtualSocket->peerAddress().toString();
    Lock hold(m_peersLock);
    VirtualSocketIcmpIO* known = nullptr;
    if (m_peers.lookup(key, known) && known == virtualSocket) m_peers.remove(key);
}

void SocketServerIcmpIO::pushAccepted(VirtualSocketIcmpIO* virtualSocket) {
    Lock hold(m_peersLock);
    m_accepted.push_back(virtualSocket);
}

uint32_t SocketServerIcmpIO::peerCount() {
    Lock hold(m_peersLock);
    return m_peers.size();
}

uint32_t SocketServerIcmpIO::acceptedCount() {
    Lock hold(m_peersLock);
    return static_cast<uint32_t>(m_accepted.size());
}

IO* SocketServerIcmpIO::create() { return new SocketServerIcmpIO(); }

void SocketServerIcmpIO::registerCreators() {
    IO::registerCreator(&SocketIcmpIO::create, Client, ICMP);
    IO::registerCreator(&SocketServerIcmpIO::create, Server, ICMP);
}

namespace {

// The ICMP creators stay registered until the process ends.
void registerIcmpCreators() { SocketServerIcmpIO::registerCreators(); }

}  // namespace

P2P_STATIC(ioRegistries, &registerIcmpCreators, nullptr);

}  // namespace p2ptoolkit
