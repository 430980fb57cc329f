#include "toolkit/libs/transports/socketserverudpio.h"

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/transports/datagramwait.h"
#include "toolkit/libs/transports/socketudpio.h"
#include "toolkit/libs/transports/virtualsocketudpio.h"

namespace p2ptoolkit {

template class DatagramServerIO<SocketServerUdpIO, VirtualSocketUdpIO>;

SocketServerUdpIO::SocketServerUdpIO() : DatagramServerIO(this, UDP) {}

SocketServerUdpIO::~SocketServerUdpIO() { teardown(); }

void SocketServerUdpIO::init() { m_socket.setProtocol(UDP); }

void SocketServerUdpIO::listen(const SocketAddress& address, bool reuseAddress, int, const String&) {
    m_socket.bind(address, reuseAddress);
    m_socket.setBroadcast(true);
}

bool SocketServerUdpIO::deliver(const char* data, uint32_t length, const SocketAddress& from) {
    return route(
        from, [&](VirtualSocketUdpIO& known) { known.push(data, length); },
        [&] { return new VirtualSocketUdpIO(this, Memory(data, length), from); });
}

bool SocketServerUdpIO::select(int timeoutMs, IMutex& lock) {
    if (hasAccepted()) return true;
    const bool unlimited = static_cast<uint32_t>(timeoutMs) == kInfinite;
    uint32_t remaining = static_cast<uint32_t>(timeoutMs);
    while (m_socket.isValid()) {
        const int64_t start = monotonicMs();
        const DatagramWait wait = waitForDatagram(m_socket, m_buffer, kMaxDatagram, remaining, lock);
        if (wait.received > 0 && deliver(m_buffer.data(), static_cast<uint32_t>(wait.received), wait.from)) return true;
        if (wait.exceptional) {
            log(kLogTrace, "SocketServerUdpIO", "select", "select error");
            P2P_THROW(ESocketServerUdpIO);
        }
        if (!unlimited && !spendTimeSince(start, remaining)) return false;
    }
    return false;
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
