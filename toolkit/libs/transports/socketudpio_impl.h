// p2ptoolkit::SocketUdpIOImpl: the receive queue of one UDP peer of a server.
// The server's thread pushes whole datagrams; readers on other threads take
// them out in arrival order. A read never returns bytes of two datagrams: the
// rest of a datagram read in part is served by the next reads.
//
// The queue is bounded: a peer that sends while nobody reads cannot make it
// grow without limit. Datagrams beyond kMaxDatagrams queued, or beyond
// kMaxBytes queued bytes, are dropped, as the system drops them when a
// socket's receive buffer is full.
#pragma once

#include <cstdint>
#include <deque>

#include "toolkit/libs/base/condition.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"

namespace p2ptoolkit {

class SocketUdpIOImpl {
public:
    static constexpr uint32_t kMaxDatagrams = 1024;
    static constexpr uint32_t kMaxBytes = 4u * 1024u * 1024u;

    SocketUdpIOImpl() = default;
    SocketUdpIOImpl(const SocketUdpIOImpl&) = delete;
    SocketUdpIOImpl& operator=(const SocketUdpIOImpl&) = delete;

    // Queues a copy of the datagram and wakes one waiting reader. False when
    // it was dropped: the queue is closed or full, or the datagram is empty.
    bool push(const void* data, uint32_t length);
    bool push(const Memory& datagram) { return push(datagram.data(), datagram.size()); }

    // True when bytes are queued, else waits for a push up to the time-out
    // with `callerLock` released. Exception when the queue is closed.
    bool select(int timeoutMs, IMutex& callerLock);
    // Whether bytes are queued. Exception when the queue is closed.
    bool hasData();
    // Up to `length` bytes of the datagram being read; the first read of a
    // datagram waits until one is queued. Exception when the queue is closed.
    int read(void* buffer, uint32_t length, IMutex& callerLock);
    // Ends the queue: readers waiting are woken, queued bytes are released
    // and later datagrams are dropped.
    void close();

    bool isOpen();
    // Datagrams queued, the one being read included.
    uint32_t datagrams();
    uint32_t bytes();

private:
    // Under m_lock.
    bool queued() const noexcept { return m_remaining > 0 || !m_datagrams.empty(); }

    Mutex m_lock;
    Condition m_ready;
    // The queued datagrams, oldest first, one block each; the front one is
    // cut as it is read.
    std::deque<Memory> m_datagrams;
    // The rest of the datagram being read, and its size (0: none started).
    Memory m_current;
    uint32_t m_remaining = 0;
    // Bytes queued, those of m_current included.
    uint32_t m_bytes = 0;
    bool m_open = true;
    // Set while pushes are dropped for want of room, so that an overflow is
    // logged once, not once per datagram.
    bool m_dropping = false;
};

}  // namespace p2ptoolkit
