#include "toolkit/libs/transports/virtualsocketudpio.h"

namespace p2ptoolkit {

template class VirtualDatagramIO<SocketServerUdpIO, VirtualSocketUdpIO>;

VirtualSocketUdpIO::VirtualSocketUdpIO(SocketServerUdpIO* server, const Memory& first, const SocketAddress& peer)
    : VirtualDatagramIO(server, peer) {
    m_queue.push(first);
}

VirtualSocketUdpIO::~VirtualSocketUdpIO() { VirtualSocketUdpIO::close(); }

void VirtualSocketUdpIO::close() {
    leaveServer();
    m_queue.close();
}

void VirtualSocketUdpIO::throwError() const { P2P_THROW(EVirtualSocketUdpIO); }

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

bool VirtualSocketUdpIO::select(int timeoutMs, IMutex& lock) { return m_queue.select(timeoutMs, lock); }

bool VirtualSocketUdpIO::hasData(bool) { return m_queue.hasData(); }

}  // namespace p2ptoolkit
