// p2ptoolkit::VirtualSocketUdpIO: one remote peer of a SocketServerUdpIO.
// It reads from its own queue, which the server fills, and writes through the
// server's socket. Closing it or destroying it makes the server forget it;
// once the server is gone it is detached: not open, handle -1, and writes
// and localAddress throw, while what was already queued can still be read.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/transports/socketserverudpio.h"
#include "toolkit/libs/transports/socketudpio_impl.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(EVirtualSocketUdpIO, IOException);

class VirtualSocketUdpIO : public IO {
public:
    // Queues the first datagram. A null server makes a detached socket.
    VirtualSocketUdpIO(SocketServerUdpIO* server, const Memory& first, const SocketAddress& peer);
    ~VirtualSocketUdpIO() override;

    const char* className() const override { return "VirtualSocketUdpIO"; }
    bool isOpen() const override;
    // Leaves the server and closes the queue.
    void close() override;
    Memory read(unsigned max, IMutex& lock) override;
    int read(void* buffer, unsigned length, IMutex& lock) override;
    int write(const String& data, IMutex& lock) override;
    // EVirtualSocketUdpIO when detached or when the server's socket fails.
    int write(const void* data, unsigned length, IMutex& lock) override;
    bool select(int timeoutMs, IMutex& lock) override;
    bool hasData(bool readable) override;
    SocketAddress peerAddress() const override { return m_peer; }
    // EVirtualSocketUdpIO when detached.
    SocketAddress localAddress() const override;
    int handle() override;
    int protocol() override { return UDP; }

    // Queues a datagram of the peer (dropped when closed or full).
    void push(const Memory& datagram) { m_queue.push(datagram); }
    void push(const void* data, uint32_t length) { m_queue.push(data, length); }

    SocketUdpIOImpl& queue() noexcept { return m_queue; }

private:
    gc::Ptr<SocketServerUdpIO::Link> m_link;
    // Cleared by close: the server link is no longer used.
    std::atomic<bool> m_attached;
    SocketAddress m_peer;
    SocketUdpIOImpl m_queue;
};

}  // namespace p2ptoolkit
