#include "toolkit/libs/transports/socketicmpio.h"

#include <netinet/in.h>

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/transports/datagramrest.h"
#include "toolkit/libs/transports/datagramwait.h"

namespace p2ptoolkit {

SocketIcmpIO::SocketIcmpIO() { m_socket.setProtocol(ICMP); }

SocketIcmpIO::~SocketIcmpIO() {
    if (m_socket.isValid()) m_socket.close();
}

bool SocketIcmpIO::isOpen() const { return m_socket.isValid(); }

void SocketIcmpIO::init() { m_socket.setProtocol(ICMP); }

Memory SocketIcmpIO::withoutIpv4Header(const void* data, uint32_t length) {
    const char* bytes = static_cast<const char*>(data);
    Memory payload;
    if (length >= 1 && static_cast<unsigned char>(bytes[0]) == 0x45) {
        // A header cut short leaves nothing behind it.
        if (length <= kIpv4HeaderLength) return payload;
        bytes += kIpv4HeaderLength;
        length -= kIpv4HeaderLength;
    }
    payload.append(bytes, length);
    return payload;
}

SocketAddress SocketIcmpIO::hostOnly(const SocketAddress& address) {
    if (address.kind() == SocketAddress::IPv6) return SocketAddress('[' + address.host() + ']', String("0"));
    return SocketAddress(address.host(), String("0"));
}

void SocketIcmpIO::connect(const SocketAddress& address, int timeoutMs, IMutex&, const String&) {
    m_peer = address;
    m_timeout = static_cast<uint32_t>(timeoutMs);
    // The peer's host in the numeric form that received datagrams carry;
    // an IPv4 address when the host has one.
    Socket::Lookup found;
    found.preference = 1;
    const SocketAddress host = hostOnly(address);
    if (!m_socket.DNSLookup(host, found, ICMP, true)) {
        found = Socket::Lookup();
        if (!m_socket.DNSLookup(host, found, ICMP, true)) P2P_THROW(ESocketLookupFailed);
    }
    m_peerHost = hostOnly(Socket::toAddress(reinterpret_cast<const sockaddr*>(&found.address), found.length));
    if (!m_socket.isValid()) {
        m_socket.setProtocol(ICMP);
        const bool v6 = found.family == AF_INET6;
        m_socket.bind(SocketAddress(String(v6 ? "[::]" : "0.0.0.0"), String("0")), false);
    }
}

void SocketIcmpIO::shutdown(int how) { m_socket.shutdown(how); }
void SocketIcmpIO::close() { m_socket.close(); }

bool SocketIcmpIO::select(int timeoutMs, IMutex& lock) {
    // Unread bytes are never dropped for a newer datagram.
    if (!m_pending.isEmpty()) return true;
    const bool unlimited = static_cast<uint32_t>(timeoutMs) == kInfinite;
    uint32_t remaining = static_cast<uint32_t>(timeoutMs);
    for (;;) {
        const int64_t start = monotonicMs();
        const DatagramWait wait = waitForDatagram(m_socket, m_buffer, kMaxDatagram, remaining, lock);
        if (wait.received > 0 && hostOnly(wait.from) == m_peerHost) {
            Memory payload = withoutIpv4Header(m_buffer.data(), static_cast<uint32_t>(wait.received));
            // A bare header carries nothing to read.
            if (!payload.isEmpty()) {
                m_pending = payload;
                return true;
            }
        }
        if (wait.exceptional) {
            log(kLogTrace, "SocketIcmpIO", "select", "select error");
            P2P_THROW(ESocketIcmpIO);
        }
        if (!unlimited && !spendTimeSince(start, remaining)) return false;
    }
}

int SocketIcmpIO::read(void* buffer, unsigned length, IMutex& lock) {
    if (m_pending.isEmpty()) select(static_cast<int>(m_timeout), lock);
    return static_cast<int>(takeRest(m_pending, buffer, length));
}

Memory SocketIcmpIO::read(unsigned max, IMutex& lock) {
    if (m_pending.isEmpty()) select(static_cast<int>(m_timeout), lock);
    return takeRest(m_pending, max);
}

int SocketIcmpIO::write(const String& data, IMutex& lock) { return write(data.data(), data.length(), lock); }

int SocketIcmpIO::write(const void* data, unsigned length, IMutex& lock) {
    return m_socket.sendto(data, length, m_peerHost, lock);
}

bool SocketIcmpIO::hasData(bool) { return !m_pending.isEmpty(); }

SocketAddress SocketIcmpIO::localAddress() const { return m_socket.localAddress(); }
int SocketIcmpIO::handle() { return m_socket.handle(); }

IO* SocketIcmpIO::create() { return new SocketIcmpIO(); }

}  // namespace p2ptoolkit
