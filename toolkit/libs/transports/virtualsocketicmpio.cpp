#include "toolkit/libs/transports/virtualsocketicmpio.h"

#include "toolkit/libs/transports/datagramrest.h"

namespace p2ptoolkit {

template class VirtualDatagramIO<SocketServerIcmpIO, VirtualSocketIcmpIO>;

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
    : VirtualDatagramIO(server, peer), m_fifo(kCapacity) {
    m_emptyAtHead = first.isEmpty();
    m_queued = 1;
    m_fifo.push2(owned(first));
}

VirtualSocketIcmpIO::~VirtualSocketIcmpIO() { VirtualSocketIcmpIO::close(); }

void VirtualSocketIcmpIO::close() {
    {
        // First, so that the server's thread, which may wait for room while
        // holding its table, lets go of it.
        Lock hold(m_roomLock);
        m_closed = true;
        m_room.notifyAll();
    }
    leaveServer();
}

void VirtualSocketIcmpIO::throwError() const { P2P_THROW(EVirtualSocketIcmpIO); }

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

bool VirtualSocketIcmpIO::hasData(bool) { return !m_pending.isEmpty(); }

uint32_t VirtualSocketIcmpIO::queued() {
    Lock hold(m_roomLock);
    return m_queued;
}

}  // namespace p2ptoolkit
