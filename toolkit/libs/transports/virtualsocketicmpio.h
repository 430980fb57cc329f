// p2ptoolkit::VirtualSocketIcmpIO: one remote host of a SocketServerIcmpIO.
// Its datagrams wait in a FIFO of kCapacity; a read takes bytes of one
// datagram, and the rest of a datagram read in part stays pending for the
// next reads. It writes through the server's socket. Once the server is gone
// it is detached: not open, handle -1, writes and localAddress throw.
//
// One reader at a time: the pending datagram belongs to the reading thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/libs/base/condition.h"
#include "toolkit/libs/base/fifo.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/io.h"
#include "toolkit/libs/transports/socketservericmpio.h"
#include "toolkit/libs/transports/virtualdatagramio.h"

namespace p2ptoolkit {

P2P_DECLARE_EXCEPTION(EVirtualSocketIcmpIO, IOException);

class VirtualSocketIcmpIO : public VirtualDatagramIO<SocketServerIcmpIO, VirtualSocketIcmpIO> {
public:
    static constexpr uint32_t kCapacity = 100;

    // Queues the first datagram, empty or not. A null server makes a
    // detached socket.
    VirtualSocketIcmpIO(SocketServerIcmpIO* server, const Memory& first, const SocketAddress& peer);
    ~VirtualSocketIcmpIO() override;

    const char* className() const override { return "VirtualSocketIcmpIO"; }
    // Leaves the server; a push waiting for room gives up.
    void close() override;
    // When nothing is pending, waits for a datagram up to the read time-out
    // (10 s); 0 bytes when none came.
    Memory read(unsigned max, IMutex& lock) override;
    int read(void* buffer, unsigned length, IMutex& lock) override;
    // True when bytes are pending, else waits up to the time-out for the
    // next datagram, with the caller's lock released.
    bool select(int timeoutMs, IMutex& lock) override;
    // Whether bytes are pending.
    bool hasData(bool readable) override;
    int protocol() override { return ICMP; }

    // Queues a datagram of the host; an empty one is ignored. While the FIFO
    // is full it waits for the reader, until this socket is closed (the
    // datagram is then dropped).
    void push(const Memory& datagram);
    // The same for the server's thread, which also gives up once `stop` is set.
    void push(const Memory& datagram, const std::atomic<bool>& stop);

    // Datagrams in the FIFO.
    uint32_t queued();

private:
    friend class VirtualDatagramIO;
    // EVirtualSocketIcmpIO: detached, or the server's socket failed.
    [[noreturn]] void throwError() const;
    // Waits for room (or the end), then queues the datagram.
    void enqueue(const Memory& datagram, const std::atomic<bool>* stop);
    // The next datagram from the FIFO, waiting up to the time-out; false
    // when none came.
    bool take(uint32_t timeoutMs, IMutex& lock, Memory& datagram);

    TFifo<Memory> m_fifo;
    Memory m_pending;
    uint32_t m_timeout = 10000;

    // The room of the FIFO, counted here so that a waiting push can be
    // ended: datagrams queued or being queued, and whether the socket is closed.
    Mutex m_roomLock;
    Condition m_room;
    uint32_t m_queued = 0;
    bool m_closed = false;
    // The first datagram was empty and is still at the head of the FIFO
    // (the FIFO hands out an empty datagram as "none").
    bool m_emptyAtHead = false;
};

// Instantiated in virtualsocketicmpio.cpp.
extern template class VirtualDatagramIO<SocketServerIcmpIO, VirtualSocketIcmpIO>;

}  // namespace p2ptoolkit
