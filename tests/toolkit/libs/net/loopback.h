// Loopback helpers: listeners on ports the system picks, on 127.0.0.1 only.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/net/socket2.h"
#include "toolkit/libs/net/socketaddress.h"

namespace p2ptoolkit::test {

inline SocketAddress loopback(const String& port) { return SocketAddress(String("127.0.0.1"), port); }
inline SocketAddress anyLoopbackPort() { return SocketAddress(String("127.0.0.1:0")); }

// Binds `socket` to a free loopback port and listens; returns the address.
inline SocketAddress listenOnLoopback(Socket& socket, int backlog = 5) {
    socket.bind(anyLoopbackPort(), true);
    socket.listen(backlog);
    SocketAddress local = socket.localAddress();
    EXPECT_NE(local.port(), "0");
    return local;
}

// A loopback port on which nobody listens (bound once, then released).
inline SocketAddress closedLoopbackPort() {
    Socket probe;
    probe.bind(anyLoopbackPort(), false);
    SocketAddress local = probe.localAddress();
    probe.close();
    return local;
}

}  // namespace p2ptoolkit::test
