#include "toolkit/libs/transports/socketservericmpio.h"

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/transports/datagramwait.h"
#include "toolkit/libs/transports/socketicmpio.h"
#include "toolkit/libs/transports/virtualsocketicmpio.h"

namespace p2ptoolkit {

template class DatagramServerIO<SocketServerIcmpIO, VirtualSocketIcmpIO>;

uint32_t TimerData::signaled(uint32_t period, int64_t now) {
    if (now < start) {
        log(kLogError, "TimerData", "signaled", "back to the past!");
        start = now;
        return 0;
    }
    const int64_t elapsed = now - start;
    if (elapsed < int64_t(period)) return static_cast<uint32_t>(int64_t(period) - elapsed);
    start = now;
    return 0;
}

SocketServerIcmpIO::SocketServerIcmpIO() : DatagramServerIO(this, ICMP) {}

SocketServerIcmpIO::~SocketServerIcmpIO() { teardown(); }

void SocketServerIcmpIO::init() { m_socket.setProtocol(ICMP); }

void SocketServerIcmpIO::listen(const SocketAddress& address, bool, int, const String&) {
    m_socket.bind(address, false);
}

bool SocketServerIcmpIO::deliver(const Memory& payload, const SocketAddress& host) {
    return route(
        host, [&](VirtualSocketIcmpIO& known) { known.push(payload, m_closed); },
        [&] { return new VirtualSocketIcmpIO(this, payload, host); });
}

bool SocketServerIcmpIO::select(int timeoutMs, IMutex& lock) {
    if (hasAccepted()) return true;
    const bool unlimited = static_cast<uint32_t>(timeoutMs) == kInfinite;
    uint32_t remaining = static_cast<uint32_t>(timeoutMs);
    while (m_socket.isValid()) {
        TimerData timer;
        timer.start = monotonicMs();
        const DatagramWait wait = waitForDatagram(m_socket, m_buffer, SocketIcmpIO::kMaxDatagram, remaining, lock);
        if (wait.received > 0) {
            Memory payload = SocketIcmpIO::withoutIpv4Header(m_buffer.data(), static_cast<uint32_t>(wait.received));
            bool isNew;
            {
                // Delivering may wait for a reader, which may need the
                // caller's lock: it is not kept meanwhile.
                Unlock released(lock);
                isNew = deliver(payload, SocketIcmpIO::hostOnly(wait.from));
            }
            if (isNew) return true;
        }
        if (wait.exceptional) {
            log(kLogTrace, "SocketServerIcmpIO", "select", "select error");
            P2P_THROW(ESocketServerIcmpIO);
        }
        if (!unlimited) {
            remaining = timer.signaled(remaining, monotonicMs());
            if (remaining == 0) return false;
        }
    }
    return false;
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
