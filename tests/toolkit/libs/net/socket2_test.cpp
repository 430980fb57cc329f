#include "toolkit/libs/net/socket2.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/toolkit/libs/net/loopback.h"
#include "toolkit/libs/net/io.h"

namespace p2ptoolkit {
namespace {

using test::closedLoopbackPort;
using test::listenOnLoopback;
using test::LogCapture;

constexpr uint32_t kGenerous = 20000;  // ms: never reached when things work

// A connected pair over loopback: client, and the server's accepted side.
struct Connection {
    Socket listener;
    Socket client;
    Socket server;
    Connection() {
        SocketAddress address = listenOnLoopback(listener);
        client.connect(address, kGenerous, noMutex);
        listener.accept(server, kGenerous, noMutex);
        EXPECT_TRUE(server.isValid());
    }
};

int intOption(int fd, int level, int name) {
    int value = -1;
    socklen_t size = sizeof value;
    EXPECT_EQ(::getsockopt(fd, level, name, &value, &size), 0);
    return value;
}

TEST(Socket, ConnectAcceptSendAndReceiveOnLoopback) {
    Connection c;
    EXPECT_EQ(c.client.peerAddress(), c.listener.localAddress());
    EXPECT_EQ(c.server.peerAddress(), c.client.localAddress());
    EXPECT_EQ(c.client.peerAddress().kind(), SocketAddress::IPv4);
    EXPECT_EQ(c.server.protocol(), IO::TCP);
    EXPECT_FALSE(c.client.isNonBlocking());  // back to blocking after a timed connect

    const char text[] = "hello";
    EXPECT_EQ(c.client.send(text, 5, noMutex), 5);
    char buffer[16] = {};
    EXPECT_EQ(c.server.recv(buffer, sizeof buffer, noMutex), 5);
    EXPECT_STREQ(buffer, "hello");
}

TEST(Socket, BlockingConnectAlsoWorks) {
    Socket listener, client, server;
    SocketAddress address = listenOnLoopback(listener);
    client.connect(address, 0, noMutex);
    listener.accept(server, kGenerous, noMutex);
    EXPECT_TRUE(server.isValid());
}

TEST(Socket, ZeroLengthTransfersDoNothing) {
    Connection c;
    EXPECT_EQ(c.client.send("", 0, noMutex), 0);
    char byte;
    EXPECT_EQ(c.server.recv(&byte, 0, noMutex), 0);
    EXPECT_TRUE(c.client.isValid());
    EXPECT_TRUE(c.server.isValid());
    // Nothing was sent: the server side has nothing to read.
    Socket::selectFlags flags;
    flags.read = true;
    c.server.select(flags, 0, noMutex);
    EXPECT_FALSE(flags.read);
}

TEST(Socket, PeerCloseMakesRecvThrowNullByte) {
    Connection c;
    LogCapture capture;
    c.client.close();
    char buffer[4];
    EXPECT_THROW(c.server.recv(buffer, sizeof buffer, noMutex), ESocketNullByteRecv);
    EXPECT_TRUE(capture.contains("TRACE Socket.recv Connection reset by peer"));
}

TEST(Socket, SendOnResetConnectionThrowsWithoutSignal) {
    Connection c;
    c.client.setHardClose();
    c.client.close();  // the peer sees a reset
    char block[4096] = {};
    // The first sends may still be accepted locally; a reset soon surfaces.
    EXPECT_THROW(
        {
            for (int i = 0; i < 100; ++i) c.server.send(block, sizeof block, noMutex);
        },
        ESocketConnectionReset);
}

TEST(Socket, ConnectToClosedPortFailsAtOnce) {
    SocketAddress nobody = closedLoopbackPort();
    for (uint32_t timeout : {0u, kGenerous}) {
        SCOPED_TRACE(timeout);
        Socket client;
        try {
            client.connect(nobody, timeout, noMutex);
            FAIL() << "connected";
        } catch (const ESocketConnectionReset& e) {
            // The timed attempt: the wait saw the socket writable with the error pending.
            EXPECT_NE(timeout, 0u);
        } catch (const ESocket& e) {
            // The blocking attempt: the refusal itself is raised.
            EXPECT_EQ(timeout, 0u);
            EXPECT_EQ(e.code(), 10061);
        }
        EXPECT_FALSE(client.isValid());
    }
}

TEST(Socket, ConnectThatRunsOutOfTimeRaisesTimeOut) {
    // A listener whose accept queue is full drops further connection requests.
    Socket listener;
    SocketAddress address = listenOnLoopback(listener, 0);
    Socket filler[4];
    for (Socket& f : filler) {
        try {
            f.connect(address, 300, noMutex);
        } catch (const ESocket&) {
        }
    }
    LogCapture capture;
    Socket client;
    try {
        client.connect(address, 300, noMutex);
        GTEST_SKIP() << "the system accepted another connection";
    } catch (const ESocket& e) {
        EXPECT_EQ(e.code(), 10060);
        EXPECT_TRUE(capture.contains("error during select or socket not writable, rc=0"));
    }
    EXPECT_FALSE(client.isValid());
}

TEST(Socket, LookupFailuresThrowLookupFailed) {
    LogCapture capture;
    Socket client;
    EXPECT_THROW(client.connect(SocketAddress(String(""), String("80")), 100, noMutex), ESocketLookupFailed);
    EXPECT_TRUE(capture.contains("ERROR Socket.DNSLookup ip is empty"));
    EXPECT_THROW(client.connect(SocketAddress(String("127.0.0.1"), String("")), 100, noMutex), ESocketLookupFailed);
    EXPECT_TRUE(capture.contains("ERROR Socket.DNSLookup port is empty"));
    // A service name the system does not know fails without any network query.
    EXPECT_THROW(client.connect(SocketAddress(String("127.0.0.1:no-such-service-x")), 100, noMutex),
                 ESocketLookupFailed);
    EXPECT_TRUE(capture.contains("ERROR Socket.DNSLookup getaddrinfo() "));
    EXPECT_FALSE(client.isValid());
}

TEST(Socket, AcceptWithoutClientTimesOutQuietly) {
    Socket listener;
    listenOnLoopback(listener);
    Socket target;
    listener.accept(target, 50, noMutex);
    EXPECT_FALSE(target.isValid());
    EXPECT_TRUE(listener.isValid());
}

TEST(Socket, OptionsAreStoredAndAppliedToEachNewSocket) {
    Socket s;
    s.recvtimeout(1500);
    s.sendtimeout(2500);
    s.tcpnodelay(true);
    EXPECT_FALSE(s.isValid());
    for (int round = 0; round < 2; ++round) {
        s.bind(SocketAddress(String("127.0.0.1:0")), false);
        timeval tv{};
        socklen_t size = sizeof tv;
        ASSERT_EQ(::getsockopt(s.handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, &size), 0);
        EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 1500);
        ASSERT_EQ(::getsockopt(s.handle(), SOL_SOCKET, SO_SNDTIMEO, &tv, &size), 0);
        EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 2500);
        EXPECT_EQ(intOption(s.handle(), IPPROTO_TCP, TCP_NODELAY), 1);
        EXPECT_EQ(intOption(s.handle(), SOL_SOCKET, SO_REUSEADDR), 0);
        EXPECT_NE(::fcntl(s.handle(), F_GETFD) & FD_CLOEXEC, 0);
        // 0 leaves the system setting as it is.
        s.recvtimeout(0);
        ASSERT_EQ(::getsockopt(s.handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, &size), 0);
        EXPECT_EQ(tv.tv_sec * 1000 + tv.tv_usec / 1000, 1500);
        s.recvtimeout(1500);
        s.close();
    }
}

TEST(Socket, BlockingReceiveThatTimesOutRaisesTimeOut) {
    Connection c;
    c.server.recvtimeout(50);
    char byte;
    try {
        c.server.recv(&byte, 1, noMutex);
        FAIL();
    } catch (const ESocket& e) {
        EXPECT_EQ(e.code(), 10060);
    }
    c.server.setNonBlocking();
    try {
        c.server.recv(&byte, 1, noMutex);
        FAIL();
    } catch (const ESocketWouldBlock& e) {
        EXPECT_EQ(e.code(), 10035);
    }
}

TEST(Socket, SecondListenerOnALivePortFails) {
    Socket first;
    SocketAddress address = listenOnLoopback(first);
    Socket second;
    EXPECT_THROW(second.bind(address, true), ESocketAddressInUse);
    EXPECT_FALSE(second.isValid());
    EXPECT_EQ(intOption(first.handle(), SOL_SOCKET, SO_REUSEADDR), 1);
}

TEST(Socket, CloseFromAnotherThreadWakesABlockedReceive) {
    Connection c;
    Mutex lock;
    std::atomic<bool> started{false};
    std::atomic<int> outcome{0};
    std::thread reader([&] {
        Lock held(lock);
        started = true;
        char byte;
        try {
            c.server.recv(&byte, 1, lock);
            outcome = 1;
        } catch (const ESocketNullByteRecv&) {
            outcome = 2;
        } catch (const ESocket& e) {
            outcome = e.name() == "ESocket" ? 3 : 4;
        }
    });
    while (!started) std::this_thread::yield();
    {
        Lock held(lock);  // free only while the reader is blocked in recv
        c.server.close();
    }
    reader.join();
    EXPECT_EQ(outcome.load(), 3);
}

TEST(Socket, CloseFromAnotherThreadWakesAnAccept) {
    Socket listener;
    listenOnLoopback(listener);
    Mutex lock;
    std::atomic<bool> threw{false};
    std::atomic<bool> started{false};
    std::thread server([&] {
        Lock held(lock);
        started = true;
        Socket target;
        try {
            listener.accept(target, 0xFFFFFFFFu, lock);
        } catch (const ESocket&) {
            threw = true;
        }
    });
    while (!started) std::this_thread::yield();
    {
        Lock held(lock);  // taken only once the accept waits with it released
        listener.close();
    }
    server.join();
    EXPECT_TRUE(threw.load());
}

TEST(Socket, DestroyedWhileValidIsClosedAndLogged) {
    LogCapture capture;
    int32_t before = SocketInit::instance().tcp.load();
    {
        Socket s;
        s.bind(SocketAddress(String("127.0.0.1:0")), false);
        EXPECT_EQ(SocketInit::instance().tcp.load(), before + 1);
    }
    EXPECT_EQ(SocketInit::instance().tcp.load(), before);
    EXPECT_TRUE(capture.contains("TRACE Socket.~Socket the socket is still valid!"));
}

TEST(Socket, CountersAreLoggedAtMultiplesOfFifty) {
    ASSERT_EQ(SocketInit::instance().tcp.load(), 0);
    LogCapture capture;
    {
        Socket sockets[50];
        for (Socket& s : sockets) s.bind(SocketAddress(String("127.0.0.1:0")), false);
        for (Socket& s : sockets) s.close();
    }
    // Once when the count reached 50 and once when it came back to 0.
    EXPECT_EQ(capture.count("Socket.incrCounters"), 2);
    EXPECT_TRUE(capture.contains(" UDP, 50 TCP, "));
    EXPECT_TRUE(capture.contains(" UDP, 0 TCP, "));
}

TEST(Socket, DatagramsOverLoopback) {
    Socket receiver, sender;
    receiver.setProtocol(IO::UDP);
    sender.setProtocol(IO::UDP);
    receiver.bind(SocketAddress(String("127.0.0.1:0")), false);
    sender.bind(SocketAddress(String("127.0.0.1:0")), false);
    SocketAddress to = receiver.localAddress();
    EXPECT_EQ(sender.sendto("ping", 4, to, noMutex), 4);
    char buffer[16] = {};
    SocketAddress from;
    EXPECT_EQ(receiver.recvfrom(buffer, sizeof buffer, from, noMutex), 4);
    EXPECT_STREQ(buffer, "ping");
    EXPECT_EQ(from, sender.localAddress());
    // Nothing is sent for an empty buffer; an empty datagram that arrives raises.
    EXPECT_EQ(sender.sendto("", 0, to, noMutex), 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(to.port().toInt()));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(sender.handle(), "", 0, 0, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    EXPECT_THROW(receiver.recvfrom(buffer, sizeof buffer, from, noMutex), ESocketNullByteRecv);
}

TEST(Socket, RawIcmpSocketsAreCountedApart) {
    Socket s;
    s.setProtocol(IO::ICMP);
    int32_t before = SocketInit::instance().icmp.load();
    try {
        s.bind(SocketAddress(String("127.0.0.1:0")), false);
    } catch (const ESocketAccess&) {
        GTEST_SKIP() << "raw sockets need CAP_NET_RAW";
    }
    EXPECT_EQ(SocketInit::instance().icmp.load(), before + 1);
    int type = intOption(s.handle(), SOL_SOCKET, SO_TYPE);
    EXPECT_EQ(type, SOCK_RAW);
    s.close();
    EXPECT_EQ(SocketInit::instance().icmp.load(), before);
}

TEST(Socket, IPv6SocketsAreV6Only) {
    Socket s;
    try {
        s.bind(SocketAddress(String("[::1]:0")), false);
    } catch (const ESocket&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    EXPECT_EQ(intOption(s.handle(), IPPROTO_IPV6, IPV6_V6ONLY), 1);
    SocketAddress local = s.localAddress();
    EXPECT_EQ(local.kind(), SocketAddress::IPv6);
    EXPECT_EQ(local.host(), "::1");
}

// A closed socket says so even for an empty buffer, which an open one
// passes over.
TEST(Socket, OperationsOnAClosedSocketThrow) {
    Socket s;
    char byte = 0;
    const SocketAddress to = test::loopback(String("9"));
    SocketAddress from;
    for (uint32_t length : {1u, 0u}) {
        SCOPED_TRACE(length);
        EXPECT_THROW(s.recv(&byte, length, noMutex), ESocket);
        EXPECT_THROW(s.send(&byte, length, noMutex), ESocket);
        EXPECT_THROW(s.recvfrom(&byte, length, from, noMutex), ESocket);
        EXPECT_THROW(s.sendto(&byte, length, to, noMutex), ESocket);
    }
    Socket::selectFlags flags;
    flags.read = true;
    EXPECT_THROW(s.select(flags, 0, noMutex), ESocket);
    EXPECT_EQ(s.peerAddress().kind(), SocketAddress::Unset);
    EXPECT_EQ(s.localAddress().kind(), SocketAddress::Unset);
}

}  // namespace
}  // namespace p2ptoolkit
