#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/toolkit/libs/transports/datagram_helpers.h"
#include "tests/toolkit/libs/transports/privatenetwork.h"
#include "toolkit/libs/transports/socketicmpio.h"
#include "toolkit/libs/transports/socketservericmpio.h"
#include "toolkit/libs/transports/virtualsocketicmpio.h"

namespace p2ptoolkit {
namespace {

using test::drive;
using test::expectCreatorsForBothRoles;
using test::kGenerous;
using test::LogCapture;
using test::pattern;
using test::readSome;
using test::text;

// An ICMP message of an unassigned type (the system answers none) with a
// valid checksum: raw sockets here are only given messages that check.
std::string icmpMessage(const std::string& body) {
    std::string m = std::string("\xC8\x00\x00\x00\x00\x00\x00\x00", 8) + body;
    uint32_t sum = 0;
    for (size_t i = 0; i < m.size(); i += 2) {
        uint32_t word = uint32_t(uint8_t(m[i])) << 8;
        if (i + 1 < m.size()) word |= uint8_t(m[i + 1]);
        sum += word;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    const uint16_t check = static_cast<uint16_t>(~sum);
    m[2] = static_cast<char>(check >> 8);
    m[3] = static_cast<char>(check & 0xFF);
    return m;
}

// Loopback hosts of this process: 127.a.b.c holding 21 bits of the process
// id and the host number n (1 to 7), so that raw sockets of tests running
// side by side in one network do not share an address (a raw socket sees
// every ICMP message sent to its address).
std::string host(int n) {
    const unsigned pid = static_cast<unsigned>(::getpid());
    return "127." + std::to_string((pid >> 13) & 0xFF) + "." + std::to_string((pid >> 5) & 0xFF) + "." +
           std::to_string(((pid & 0x1F) << 3) | static_cast<unsigned>(n & 7));
}

SocketAddress hostAddress(int n, const char* port = "0") { return SocketAddress(text(host(n)), String(port)); }

// Reads and drops what a freshly bound raw socket holds already: until it is
// bound it takes every ICMP message of the network, whoever it was for.
void dropPending(Socket& socket) {
    std::string buffer(70000, '\0');
    for (;;) {
        Socket::selectFlags flags;
        flags.read = true;
        socket.select(flags, 0, noMutex);
        if (!flags.read) return;
        SocketAddress from;
        socket.recvfrom(buffer.data(), uint32_t(buffer.size()), from, noMutex);
    }
}

// A raw ICMP socket bound to one of the hosts above.
struct RawHost {
    Socket socket;
    explicit RawHost(int n) {
        socket.setProtocol(IO::ICMP);
        socket.bind(hostAddress(n), false);
        dropPending(socket);
    }
    void send(const std::string& message, int to) {
        ASSERT_EQ(socket.sendto(message.data(), uint32_t(message.size()), hostAddress(to), noMutex),
                  int(message.size()));
    }
    // The next message that equals `expected`, passing over strays that other
    // programs of the machine may send to the address; the last one read when
    // none matched.
    std::string receiveExpected(SocketAddress& from, const std::string& expected) {
        std::string got;
        for (int i = 0; i < 20; ++i) {
            got = receive(from);
            if (got == expected || got.empty()) break;
        }
        return got;
    }
    // The next datagram for this host, its IPv4 header removed; empty when
    // none came in time.
    std::string receive(SocketAddress& from) {
        std::string buffer(70000, '\0');
        Socket::selectFlags flags;
        flags.read = true;
        socket.select(flags, kGenerous, noMutex);
        if (!flags.read) return std::string();
        int n = socket.recvfrom(buffer.data(), uint32_t(buffer.size()), from, noMutex);
        Memory payload = SocketIcmpIO::withoutIpv4Header(buffer.data(), uint32_t(n));
        return payload.toString().toStdString();
    }
};

std::unique_ptr<SocketServerIcmpIO> makeServer(int n) {
    std::unique_ptr<IO> io(IO::create(IO::Server, IO::ICMP));
    io->init();
    io->listen(hostAddress(n), true, 5, String());
    std::unique_ptr<SocketServerIcmpIO> server(static_cast<SocketServerIcmpIO*>(io.release()));
    dropPending(server->socket());
    return server;
}

std::unique_ptr<VirtualSocketIcmpIO> acceptOne(SocketServerIcmpIO& server) {
    IO* io = server.accept(kGenerous, noMutex);
    EXPECT_NE(io, nullptr);
    return std::unique_ptr<VirtualSocketIcmpIO>(static_cast<VirtualSocketIcmpIO*>(io));
}

// Tests over real raw sockets: skipped where the process may not open them.
// They run in a network of their own where the process may make one, so that
// no other traffic of the machine reaches their sockets; elsewhere on the
// machine's loopback, at the addresses of this process.
class IcmpRaw : public ::testing::Test {
protected:
    void SetUp() override {
        network = std::make_unique<test::PrivateNetwork>();
        if (!network->entered()) std::cerr << "on the machine's network (" << network->why() << ")\n";
        try {
            RawHost probe(1);
        } catch (const ESocket& e) {
            GTEST_SKIP() << "raw ICMP sockets cannot be opened here (they need privileges): "
                         << e.toString().toStdString();
        }
    }

    std::unique_ptr<test::PrivateNetwork> network;
};

SocketAddress detachedPeer() { return SocketAddress(String("127.0.0.9"), String("0")); }

Memory bytes(const std::string& s) {
    Memory m;
    m.append(s.data(), uint32_t(s.size()));
    return m;
}

TEST(IcmpTransport, CreatorsAreRegisteredForBothRoles) {
    expectCreatorsForBothRoles(IO::ICMP, "ICMP", "SocketServerIcmpIO", "SocketIcmpIO");
}

TEST(IcmpTransport, OnlyALeadingIpv4HeaderIsRemoved) {
    const std::string ip = "\x45" + std::string(19, 'h');
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"0x45 and 8 bytes", ip + "payload!", "payload!"},
        {"0x46: options, kept whole", "\x46" + std::string(27, 'o'), "\x46" + std::string(27, 'o')},
        {"other first byte", "\x08rest", "\x08rest"},
        {"bare header", ip, ""},
        {"header cut short", ip.substr(0, 5), ""},
        {"one byte 0x45", "\x45", ""},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory out = SocketIcmpIO::withoutIpv4Header(c.in.data(), uint32_t(c.in.size()));
        EXPECT_EQ(out.toString().toStdString(), c.out);
    }
}

TEST(IcmpTransport, HostsAreKnownWithoutPorts) {
    EXPECT_EQ(SocketIcmpIO::hostOnly(SocketAddress(String("10.1.2.3:77"))).toString(), "10.1.2.3:0");
    EXPECT_EQ(SocketIcmpIO::hostOnly(SocketAddress(String("[::1]:9"))).toString(), "[::1]:0");
    EXPECT_EQ(SocketIcmpIO::hostOnly(SocketAddress(String("10.1.2.3:77"))),
              SocketIcmpIO::hostOnly(SocketAddress(String("10.1.2.3:0"))));
}

TEST(TimerData, GivesTheRestOfThePeriodAndStartsAgain) {
    struct Case {
        const char* name;
        int64_t now;
        uint32_t left;
        int64_t startAfter;
        bool logged;
    } cases[] = {
        {"inside the period", 1030, 70, 1000, false},
        {"at its end", 1100, 0, 1100, false},
        {"beyond it", 5000, 0, 5000, false},
        {"clock before the start", 999, 0, 999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        TimerData timer;
        timer.start = 1000;
        EXPECT_EQ(timer.signaled(100, c.now), c.left);
        EXPECT_EQ(timer.start, c.startAfter);
        EXPECT_EQ(log.contains("back to the past!"), c.logged);
    }
}

// The virtual socket's queue, on a socket without a server.

TEST(VirtualSocketIcmpIO, PartialReadsKeepTheRestOfTheDatagram) {
    const std::string first = pattern(25);
    VirtualSocketIcmpIO v(nullptr, bytes(first), detachedPeer());
    v.push(bytes("xyz"));
    EXPECT_EQ(v.queued(), 2u);
    EXPECT_EQ(readSome(v, 10), first.substr(0, 10));
    EXPECT_TRUE(v.hasData(false));
    EXPECT_EQ(v.read(10, noMutex).toString().toStdString(), first.substr(10, 10));
    EXPECT_EQ(readSome(v, 10), first.substr(20, 5));
    EXPECT_FALSE(v.hasData(true));
    EXPECT_EQ(readSome(v, 10), "xyz");
    EXPECT_FALSE(v.select(0, noMutex));
}

// select reports unread bytes as readable: it never throws them away to make
// room for the next datagram.
TEST(VirtualSocketIcmpIO, SelectKeepsUnreadBytes) {
    LogCapture log;
    VirtualSocketIcmpIO v(nullptr, bytes("first datagram"), detachedPeer());
    v.push(bytes("second"));
    EXPECT_TRUE(v.select(kGenerous, noMutex));
    EXPECT_EQ(readSome(v, 5), "first");
    EXPECT_TRUE(v.select(kGenerous, noMutex));
    EXPECT_TRUE(v.select(kGenerous, noMutex));
    EXPECT_EQ(readSome(v, 100), " datagram");
    EXPECT_EQ(readSome(v, 100), "second");
    EXPECT_FALSE(log.contains("buffer not empty"));
}

TEST(VirtualSocketIcmpIO, EmptyDatagramsCarryNothing) {
    VirtualSocketIcmpIO v(nullptr, Memory(), detachedPeer());
    EXPECT_EQ(v.queued(), 1u);                   // the first one is queued, empty or not ...
    EXPECT_FALSE(v.select(kGenerous, noMutex));  // ... and reads as nothing
    EXPECT_EQ(v.queued(), 0u);
    v.push(Memory());  // later empty ones are ignored
    EXPECT_EQ(v.queued(), 0u);
    v.push(bytes("x"));
    EXPECT_EQ(readSome(v, 10), "x");
}

TEST(VirtualSocketIcmpIO, ADetachedSocketReportsNoServer) {
    VirtualSocketIcmpIO v(nullptr, bytes("kept"), detachedPeer());
    EXPECT_FALSE(v.isOpen());
    EXPECT_EQ(v.handle(), -1);
    EXPECT_EQ(v.peerAddress(), detachedPeer());
    EXPECT_THROW(v.localAddress(), EVirtualSocketIcmpIO);
    EXPECT_THROW(v.write(String("x"), noMutex), EVirtualSocketIcmpIO);
    EXPECT_EQ(readSome(v, 10), "kept");
}

// A full FIFO makes a push wait for the reader; closing the socket, or the
// server's stop flag, ends that wait with the datagram dropped.
TEST(VirtualSocketIcmpIO, AFullQueueHoldsThePushUntilReadOrEnded) {
    struct Case {
        const char* name;
        // Ends the wait; true when the waiting datagram must get in.
        bool (*end)(VirtualSocketIcmpIO&, std::atomic<bool>&);
    } cases[] = {
        {"read",
         [](VirtualSocketIcmpIO& v, std::atomic<bool>&) {
             EXPECT_EQ(readSome(v, 100), "0");
             return true;
         }},
        {"close",
         [](VirtualSocketIcmpIO& v, std::atomic<bool>&) {
             v.close();
             return false;
         }},
        {"stop",
         [](VirtualSocketIcmpIO&, std::atomic<bool>& stop) {
             stop.store(true);
             return false;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VirtualSocketIcmpIO v(nullptr, bytes("0"), detachedPeer());
        for (uint32_t i = 1; i < VirtualSocketIcmpIO::kCapacity; ++i) v.push(bytes(std::to_string(i)));
        EXPECT_EQ(v.queued(), VirtualSocketIcmpIO::kCapacity);
        std::atomic<bool> stop{false};
        std::atomic<bool> pushed{false};
        std::thread pusher([&] {
            v.push(bytes("late"), stop);
            pushed.store(true);
        });
        const bool getsIn = c.end(v, stop);
        pusher.join();
        EXPECT_TRUE(pushed.load());
        if (getsIn) {
            EXPECT_EQ(v.queued(), VirtualSocketIcmpIO::kCapacity);
            for (uint32_t i = 1; i < VirtualSocketIcmpIO::kCapacity; ++i)
                EXPECT_EQ(readSome(v, 100), std::to_string(i));
            EXPECT_EQ(readSome(v, 100), "late");
        } else {
            EXPECT_EQ(v.queued(), VirtualSocketIcmpIO::kCapacity);
        }
    }
}

// Over raw sockets.

// Two hosts sending to one server get a virtual socket each, named by the
// host alone; datagrams keep their boundaries and arrive without their IPv4
// header; replies go back to the host.
TEST_F(IcmpRaw, HostsAreToldApart) {
    std::unique_ptr<SocketServerIcmpIO> server = makeServer(1);
    EXPECT_TRUE(server->isOpen());
    RawHost a(2), b(3);
    const std::string a1 = icmpMessage("a1"), a2 = icmpMessage("a2 longer"), b1 = icmpMessage("b1"),
                      b2 = icmpMessage(pattern(300));
    a.send(a1, 1);
    a.send(a2, 1);
    b.send(b1, 1);
    b.send(b2, 1);

    std::unique_ptr<VirtualSocketIcmpIO> va = acceptOne(*server);
    std::unique_ptr<VirtualSocketIcmpIO> vb = acceptOne(*server);
    ASSERT_TRUE(va && vb);
    EXPECT_EQ(va->peerAddress().toString().toStdString(), host(2) + ":0");
    EXPECT_EQ(vb->peerAddress().toString().toStdString(), host(3) + ":0");
    EXPECT_EQ(server->peerCount(), 2u);
    EXPECT_TRUE(va->isOpen());
    EXPECT_EQ(va->handle(), server->handle());
    EXPECT_EQ(va->localAddress(), server->localAddress());
    ASSERT_TRUE(drive([&] { server->select(50, noMutex); }, [&] { return vb->queued() == 2; }));

    EXPECT_EQ(readSome(*va, 70000), a1);
    EXPECT_EQ(readSome(*va, 70000), a2);
    EXPECT_EQ(readSome(*vb, 70000), b1);
    EXPECT_EQ(readSome(*vb, 70000), b2);

    const std::string reply = icmpMessage("to b");
    EXPECT_EQ(vb->write(text(reply), noMutex), int(reply.size()));
    SocketAddress from;
    EXPECT_EQ(b.receiveExpected(from, reply), reply);
    EXPECT_EQ(SocketIcmpIO::hostOnly(from), hostAddress(1));
}

// The largest IPv4 packet arrives whole: its 65515 bytes after the header.
TEST_F(IcmpRaw, LargestDatagramArrivesWhole) {
    std::unique_ptr<SocketServerIcmpIO> server = makeServer(1);
    RawHost a(2);
    const std::string big = icmpMessage(pattern(65515 - 8, 3));
    a.send(big, 1);
    std::unique_ptr<VirtualSocketIcmpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(readSome(*v, 70000), big);
    const std::string tooBig = icmpMessage(pattern(65516 - 8));
    EXPECT_THROW(v->write(text(tooBig), noMutex), EVirtualSocketIcmpIO);
}

// A host that fills its virtual socket's queue holds the server's thread;
// closing that virtual socket, or the server, lets the thread go (neither
// waits for the other).
TEST_F(IcmpRaw, AServerHeldByAFullQueueIsLetGo) {
    struct Case {
        const char* name;
        bool closeServer;
    } cases[] = {{"virtual socket closed", false}, {"server closed", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SocketServerIcmpIO> server = makeServer(1);
        RawHost a(2);
        // A full queue and one more, which holds the server.
        for (uint32_t i = 0; i <= VirtualSocketIcmpIO::kCapacity; ++i) a.send(icmpMessage(std::to_string(i)), 1);
        std::unique_ptr<VirtualSocketIcmpIO> v = acceptOne(*server);
        ASSERT_NE(v, nullptr);
        std::atomic<int> outcome{-1};  // 0 false, 1 true, 2 thrown
        std::thread driver([&] {
            try {
                outcome.store(server->select(kGenerous, noMutex) ? 1 : 0);
            } catch (const Exception&) {
                outcome.store(2);
            }
        });
        ASSERT_TRUE(drive([] {}, [&] { return v->queued() == VirtualSocketIcmpIO::kCapacity; }));
        if (c.closeServer) {
            server->close();
            driver.join();
            EXPECT_NE(outcome.load(), 1);
            EXPECT_EQ(server->accept(kGenerous, noMutex), nullptr);
        } else {
            v->close();
            a.send(icmpMessage("after"), 1);
            driver.join();
            // The host's next datagram comes as a new host.
            EXPECT_EQ(outcome.load(), 1);
            EXPECT_EQ(server->acceptedCount(), 1u);
            EXPECT_EQ(server->peerCount(), 1u);
        }
        EXPECT_EQ(readSome(*v, 100), icmpMessage("0"));  // what was queued stays readable
    }
}

TEST_F(IcmpRaw, AcceptEndsWithNullWhenTheServerCloses) {
    std::unique_ptr<SocketServerIcmpIO> server = makeServer(1);
    IO* result = reinterpret_cast<IO*>(1);
    std::thread waiter([&] { result = server->accept(-1, noMutex); });
    server->close();
    waiter.join();
    EXPECT_EQ(result, nullptr);
}

// The client takes datagrams of its peer's host only, whatever port it was
// given, and reads them in parts.
TEST_F(IcmpRaw, ClientTalksToItsPeerHostOnly) {
    std::unique_ptr<SocketServerIcmpIO> server = makeServer(1);
    std::unique_ptr<IO> io(IO::create(IO::Client, IO::ICMP));
    SocketIcmpIO& client = static_cast<SocketIcmpIO&>(*io);
    client.init();
    client.connect(hostAddress(1, "7"), 300, noMutex, String());
    EXPECT_TRUE(client.isOpen());
    EXPECT_EQ(client.peerAddress(), hostAddress(1, "7"));

    const std::string request = icmpMessage("request");
    EXPECT_EQ(client.write(text(request), noMutex), int(request.size()));
    std::unique_ptr<VirtualSocketIcmpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(readSome(*v, 100), request);

    // A stranger's datagram reaches the client's socket but is not taken.
    RawHost stranger(5);
    stranger.send(icmpMessage("stranger"), 1);
    const std::string reply = icmpMessage(pattern(17));  // 25 bytes
    EXPECT_EQ(v->write(text(reply), noMutex), 25);
    EXPECT_TRUE(client.select(kGenerous, noMutex));
    EXPECT_TRUE(client.hasData(false));
    EXPECT_EQ(readSome(client, 10), reply.substr(0, 10));
    EXPECT_TRUE(client.select(0, noMutex));  // the rest is kept
    EXPECT_EQ(client.read(10, noMutex).toString().toStdString(), reply.substr(10, 10));
    EXPECT_EQ(readSome(client, 10), reply.substr(20));
    EXPECT_FALSE(client.hasData(true));
    // Nothing more from the peer: a read gives 0 once the time-out is over.
    EXPECT_EQ(readSome(client, 10), "");
    client.close();
    EXPECT_FALSE(client.isOpen());
}

TEST(IcmpTransport, ClientWithoutConnectCannotSend) {
    std::unique_ptr<IO> io(IO::create(IO::Client, IO::ICMP));
    EXPECT_THROW(io->write(String("x"), noMutex), ESocket);
    EXPECT_THROW(io->select(0, noMutex), ESocket);
    EXPECT_THROW(io->connect(SocketAddress(), 100, noMutex, String()), ESocketLookupFailed);
}

}  // namespace
}  // namespace p2ptoolkit
