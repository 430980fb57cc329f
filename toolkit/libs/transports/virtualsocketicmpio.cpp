#include "toolkit/libs/transports/virtualsocketicmpio.h"

#include "toolkit/libs/transports/datagramrest.h"

namespace p2ptoolkit {

namespace {

// The datagram as a value that keeps its bytes: a view of bytes owned
// elsewhere (a receive buffer) is copied.
Memory owned(const Memory& datagram) {
    if (datagram.block() || datagram.isEmpty()) return datagram;
    Memory copy;
    copy.append(datagram.data(), datagram.size());
    return copy;
}

}  // namespace

VirtualSocketIcmpIO::VirtualSocketIcmpIO(SocketServerIcmpIO* server, const Memory& first, const SocketAddress& peer)
    : m_link(server ? server->link() : gc::Ptr<SocketServerIcmpIO::Link>()),
      m_attached(server != nullptr),
      m_fifo(kCapacity),
      m_peer(peer) {
    m_emptyAtHead = first.isEmpty();
    m_queued = 1;
    m_fifo.push2(owned(first));
}

VirtualSocketIcmpIO::~VirtualSocketIcmpIO() { VirtualSocketIcmpIO::close(); }

bool VirtualSocketIcmpIO::isOpen() const {
    if (!m_attached.load()) return false;
    return m_link->with([](SocketServerIcmpIO* server) { return server && server->isOpen(); });
}

void VirtualSocketIcmpIO::close() {
    {
        // First, so that the server's thread, which may wait for room while
        // holding its table, lets go of it.
        Lock hold(m_roomLock);
        m_closed = true;
        m_room.notifyAll();
    }
    if (m_attached.exchange(false)) {
        m_link->with([this](SocketServerIcmpIO* server) {
            if (server) server->removeVirtual(this);
        });
    }
}

void VirtualSocketIcmpIO::push(const Memory& datagram) {
    if (!datagram.isEmpty()) enqueue(datagram, nullptr);
}

void VirtualSocketIcmpIO::push(const Memory& datagram, const std::atomic<bool>& stop) {
    if (!datagram.isEmpty()) enqueue(datagram, &stop);
}

void VirtualSocketIcmpIO::enqueue(const Memory& datagram, const std::atomic<bool>* stop) {
    Lock hold(m_roomLock);
    while (m_queued >= kCapacity) {
        if (m_closed || (stop && stop->load())) return;
        // In slices: the stop flag has no wake of its own.
        m_room.wait(100, m_roomLock);
    }
    if (m_closed) return;
    ++m_queued;
    // Counted room: this never waits.
    m_fifo.push2(owned(datagram));
}

bool VirtualSocketIcmpIO::take(uint32_t timeoutMs, IMutex& lock, Memory& datagram) {
    datagram = m_fifo.popFor(timeoutMs, Memory(), lock);
    bool popped = !datagram.isEmpty();
    Lock hold(m_roomLock);
    if (!popped && m_emptyAtHead) {
        popped = true;
        m_emptyAtHead = false;
    }
    if (popped) {
        --m_queued;
        m_room.notifyOne();
    }
    return !datagram.isEmpty();
}

bool VirtualSocketIcmpIO::select(int timeoutMs, IMutex& lock) {
    // Unread bytes are never dropped for a newer datagram.
    if (!m_pending.isEmpty()) return true;
    Memory datagram;
    if (!take(static_cast<uint32_t>(timeoutMs), lock, datagram)) return false;
    m_pending = datagram;
    return true;
}

int VirtualSocketIcmpIO::read(void* buffer, unsigned length, IMutex& lock) {
    if (m_pending.isEmpty()) select(static_cast<int>(m_timeout), lock);
    return static_cast<int>(takeRest(m_pending, buffer, length));
}

Memory VirtualSocketIcmpIO::read(unsigned max, IMutex& lock) {
    if (m_pending.isEmpty()) select(static_cast<int>(m_timeout), lock);
    return takeRest(m_pending, max);
}

int VirtualSocketIcmpIO::write(const String& data, IMutex& lock) { return write(data.data(), data.length(), lock); }

int VirtualSocketIcmpIO::write(const void* data, unsigned length, IMutex& lock) {
    if (!m_attached.load()) P2P_THROW(EVirtualSocketIcmpIO);
    // The link is never held while the caller's lock is taken back.
    Unlock released(lock);
    return m_link->with([&](SocketServerIcmpIO* server) -> int {
        if (!server) P2P_THROW(EVirtualSocketIcmpIO);
        try {
            return server->sendTo(data, length, m_peer, noMutex);
        } catch (const ESocket&) {
            P2P_THROW(EVirtualSocketIcmpIO);
        }
    });
}

bool VirtualSocketIcmpIO::hasData(bool) { return !m_pending.isEmpty(); }

SocketAddress VirtualSocketIcmpIO::localAddress() const {
    SocketAddress local;
    bool attached = m_attached.load() && m_link->with([&](SocketServerIcmpIO* server) {
        if (!server) return false;
        local = server->localAddress();
        return true;
    });
    if (!attached) P2P_THROW(EVirtualSocketIcmpIO);
    return local;
}

int VirtualSocketIcmpIO::handle() {
    if (!m_attached.load()) return -1;
    return m_link->with([](SocketServerIcmpIO* server) { return server ? server->handle() : -1; });
}

uint32_t VirtualSocketIcmpIO::queued() {
    Lock hold(m_roomLock);
    return m_queued;
}

}  // namespace p2ptoolkit
