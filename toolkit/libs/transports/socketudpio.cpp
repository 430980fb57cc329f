#include "toolkit/libs/transports/socketudpio.h"

#include "toolkit/libs/transports/datagramrest.h"

namespace p2ptoolkit {

SocketUdpIO::SocketUdpIO() { m_socket.setProtocol(UDP); }

SocketUdpIO::~SocketUdpIO() {
    if (m_socket.isValid()) m_socket.close();
}

bool SocketUdpIO::isOpen() const { return m_socket.isValid(); }

void SocketUdpIO::init() { m_socket.setProtocol(UDP); }

void SocketUdpIO::connect(const SocketAddress& address, int timeoutMs, IMutex& lock, const String&) {
    m_socket.connect(address, static_cast<uint32_t>(timeoutMs), lock);
}

void SocketUdpIO::shutdown(int how) { m_socket.shutdown(how); }
void SocketUdpIO::close() { m_socket.close(); }
void SocketUdpIO::setHardClose() { m_socket.setHardClose(); }

void SocketUdpIO::fill() {
    if (!m_received.isEmpty()) return;
    if (m_buffer.size() < kMaxDatagram) m_buffer.resize(kMaxDatagram);
    int n = m_socket.recv(m_buffer.data(), kMaxDatagram, noMutex);
    // A block of the datagram's own size: the rest of it may be handed out
    // in a Memory that outlives the next receive.
    m_received.clear();
    m_received.append(m_buffer.data(), static_cast<uint32_t>(n));
}

int SocketUdpIO::read(void* buffer, unsigned length, IMutex& lock) {
    Unlock released(lock);
    Lock hold(m_lock);
    fill();
    return static_cast<int>(takeRest(m_received, buffer, length));
}

Memory SocketUdpIO::read(unsigned max, IMutex& lock) {
    Unlock released(lock);
    Lock hold(m_lock);
    fill();
    return takeRest(m_received, max);
}

int SocketUdpIO::write(const String& data, IMutex& lock) { return write(data.data(), data.length(), lock); }

int SocketUdpIO::write(const void* data, unsigned length, IMutex& lock) { return m_socket.send(data, length, lock); }

bool SocketUdpIO::select(int timeoutMs, IMutex& lock) {
    Unlock released(lock);
    Lock hold(m_lock);
    if (!m_received.isEmpty()) return true;
    Socket::selectFlags flags;
    flags.read = true;
    flags.except = true;
    m_socket.select(flags, static_cast<uint32_t>(timeoutMs), noMutex);
    if (flags.except) P2P_THROW(ESocketUdpIO);
    return flags.read;
}

SocketAddress SocketUdpIO::peerAddress() const { return m_socket.peerAddress(); }
SocketAddress SocketUdpIO::localAddress() const { return m_socket.localAddress(); }
int SocketUdpIO::handle() { return m_socket.handle(); }

IO* SocketUdpIO::create() { return new SocketUdpIO(); }

}  // namespace p2ptoolkit
