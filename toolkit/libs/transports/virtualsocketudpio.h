// p2ptoolkit::VirtualSocketUdpIO: one remote peer of a SocketServerUdpIO.
// It reads from its own queue, which the server fills, and writes through the
// server's socket. Closing it or destroying it makes the server forget it;
// once the server is gone it is detached: not open, handle -1, and writes
// and localAddress throw, while what was already queued can still be read.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/transports/socketserverudpio.h"
#include "toolkit/libs/transports/socketudpio_impl.h"
#include "toolkit/libs/transports/virtualdatagramio.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(EVirtualSocketUdpIO, IOException);

class VirtualSocketUdpIO : public VirtualDatagramIO<SocketServerUdpIO, VirtualSocketUdpIO> {
public:
    // Queues the first datagram. A null server makes a detached socket.
    VirtualSocketUdpIO(SocketServerUdpIO* server, const Memory& first, const SocketAddress& peer);
    ~VirtualSocketUdpIO() override;

    const char* className() const override { return "VirtualSocketUdpIO"; }
    // Leaves the server and closes the queue.
    void close() override;
    Memory read(unsigned max, IMutex& lock) override;
    int read(void* buffer, unsigned length, IMutex& lock) override;
    bool select(int timeoutMs, IMutex& lock) override;
    bool hasData(bool readable) override;
    int protocol() override { return UDP; }

    // Queues a datagram of the peer (dropped when closed or full).
    void push(const Memory& datagram) { m_queue.push(datagram); }
    void push(const void* data, uint32_t length) { m_queue.push(data, length); }

    SocketUdpIOImpl& queue() noexcept { return m_queue; }

private:
    friend class VirtualDatagramIO;
    // EVirtualSocketUdpIO: detached, or the server's socket failed.
    [[noreturn]] void throwError() const;

    SocketUdpIOImpl m_queue;
};

// Instantiated in virtualsocketudpio.cpp.
extern template class VirtualDatagramIO<SocketServerUdpIO, VirtualSocketUdpIO>;

}  // namespace p2ptoolkit
