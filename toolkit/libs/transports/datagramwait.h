// p2ptoolkit::waitForDatagram: one round of a datagram socket's receive loop,
// shared by the sockets that receive from any sender and sort by it. The
// caller decides what a received datagram means and when an exceptional
// condition is an error.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/socket2.h"

namespace p2ptoolkit {

struct DatagramWait {
    // Bytes received into the buffer (0 or less: none).
    int received = 0;
    // Their sender.
    SocketAddress from;
    // The socket reported an exceptional condition.
    bool exceptional = false;
};

// Waits up to `timeoutMs` for the socket; when it is readable, receives one
// datagram of at most `max` bytes into `buffer` (grown to `max` first).
DatagramWait waitForDatagram(Socket& socket, Memory& buffer, uint32_t max, uint32_t timeoutMs, IMutex& lock);

}  // namespace p2ptoolkit
