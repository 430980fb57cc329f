#include "toolkit/libs/transports/virtualsocketudpio.h"

namespace p2ptoolkit {

VirtualSocketUdpIO::VirtualSocketUdpIO(SocketServerUdpIO* server, const Memory& first, const SocketAddress& peer)
    : m_link(server ? server->link() : gc::Ptr<SocketServerUdpIO::Link>()), m_attached(server != nullptr), m_peer(peer) {
    m_queue.push(first);
}

VirtualSocketUdpIO::~VirtualSocketUdpIO() { VirtualSocketUdpIO::close(); }

bool VirtualSocketUdpIO::isOpen() const {
    if (!m_attached.load()) return false;
    return m_link->with([](SocketServerUdpIO* server) { return server && server->isOpen(); });
}

void VirtualSocketUdpIO::close() {
    if (m_attached.exchange(false)) {
        m_link->with([this](SocketServerUdpIO* server) {
            if (server) server->removeVirtual(this);
        });
    }
    m_queue.close();
}

Memory VirtualSocketUdpIO::read(unsigned max, IMutex& lock) {
    Memory m;
    if (max == 0) return m;
    char* at = m.reserveAppend(max);
    int n = read(at, max, lock);
    if (n <= 0) return Memory();
    m.resize(static_cast<uint32_t>(n));
    return m;
}

int VirtualSocketUdpIO::read(void* buffer, unsigned length, IMutex& lock) { return m_queue.read(buffer, length, lock); }

int VirtualSocketUdpIO::write(const String& data, IMutex& lock) { return write(data.data(), data.length(), lock); }

int VirtualSocketUdpIO::write(const void* data, unsigned length, IMutex& lock) {
    if (!m_attached.load()) P2P_THROW(EVirtualSocketUdpIO);
    // The link is never held while the caller's lock is taken back.
    Unlock released(lock);
    return m_link->with([&](SocketServerUdpIO* server) -> int {
        if (!server) P2P_THROW(EVirtualSocketUdpIO);
        try {
            return server->sendTo(data, length, m_peer, noMutex);
        } catch (const ESocket&) {
            P2P_THROW(EVirtualSocketUdpIO);
        }
    });
}

bool VirtualSocketUdpIO::select(int timeoutMs, IMutex& lock) { return m_queue.select(timeoutMs, lock); }

bool VirtualSocketUdpIO::hasData(bool) { return m_queue.hasData(); }

SocketAddress VirtualSocketUdpIO::localAddress() const {
    SocketAddress local;
    bool attached = m_attached.load() && m_link->with([&](SocketServerUdpIO* server) {
        if (!server) return false;
        local = server->localAddress();
        return true;
    });
    if (!attached) P2P_THROW(EVirtualSocketUdpIO);
    return local;
}

int VirtualSocketUdpIO::handle() {
    if (!m_attached.load()) return -1;
    return m_link->with([](SocketServerUdpIO* server) { return server ? server->handle() : -1; });
}

}  // namespace p2ptoolkit
