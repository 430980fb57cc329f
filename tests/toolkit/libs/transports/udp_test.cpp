/*
 * Tests the UDP transport. A server socket splits incoming datagrams by sender address into
 * virtual sockets, clients talk to it, and the bounded receive queue SocketUdpIOImpl holds what
 * arrives. The helpers create a server listening on a port the system picks, a client aimed at it,
 * and one accepted virtual socket. A datagram from an unknown address makes a pending peer that
 * waits for accept, and later datagrams from that address go into that peer's queue. Only select
 * or accept reads the server socket, so Driver keeps calling select on its own thread while the
 * test thread reads. The tests cover address families, partial reads, size limits, shutdown, the
 * order in which server and virtual sockets are destroyed, and several threads working at once.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/toolkit/libs/transports/datagram_helpers.h"
#include "toolkit/libs/transports/socketserverudpio.h"
#include "toolkit/libs/transports/socketudpio.h"
#include "toolkit/libs/transports/virtualsocketudpio.h"

namespace p2ptoolkit {
namespace {

using test::drive;
using test::expectCreatorsForBothRoles;
using test::kGenerous;
using test::LogCapture;
using test::pattern;
using test::readSome;
using test::text;

// A UDP server listening on a port the system picks.
std::unique_ptr<SocketServerUdpIO> makeServer(const char* host = "127.0.0.1") {
    // IO::create returns the base interface, and the cast at the end relies on the Server/UDP
    // creator building a SocketServerUdpIO, which the creators test checks by name.
    std::unique_ptr<IO> io(IO::create(IO::Server, IO::UDP));
    io->init();
    // Port "0" lets the system choose, and the check below confirms that localAddress reports the
    // real port, which clients need in order to reach the server.
    io->listen(SocketAddress(String(host), String("0")), true, 5, String());
    EXPECT_NE(io->localAddress().port(), "0");
    return std::unique_ptr<SocketServerUdpIO>(static_cast<SocketServerUdpIO*>(io.release()));
}

// The client is aimed at the server's actual address. The cast at the end relies on the Client/UDP
// creator building a SocketUdpIO.
std::unique_ptr<SocketUdpIO> makeClient(const SocketAddress& to) {
    std::unique_ptr<IO> io(IO::create(IO::Client, IO::UDP));
    io->init();
    io->connect(to, kGenerous, noMutex, String());
    return std::unique_ptr<SocketUdpIO>(static_cast<SocketUdpIO*>(io.release()));
}

// EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a value.
// Callers assert on the null themselves.
std::unique_ptr<VirtualSocketUdpIO> acceptOne(SocketServerUdpIO& server) {
    IO* io = server.accept(kGenerous, noMutex);
    EXPECT_NE(io, nullptr);
    return std::unique_ptr<VirtualSocketUdpIO>(static_cast<VirtualSocketUdpIO*>(io));
}

// Runs the server's select on a thread of its own until stopped; a new
// peer's virtual socket is taken by accept and kept.
class Driver {
public:
    // Members are initialised in declaration order, so m_thread, declared last, starts run only
    // after m_stop and m_extra exist.
    explicit Driver(SocketServerUdpIO& server) : m_server(server), m_thread([this] { run(); }) {}
    // The loop notices the flag within one 20 ms select, so the join here returns promptly.
    ~Driver() {
        m_stop.store(true);
        m_thread.join();
    }

private:
    void run() {
        while (!m_stop.load()) {
            // The 20 ms bound makes sure the stop flag is checked regularly. A true select means a
            // new sender is waiting, and it is accepted at once with no wait.
            if (m_server.select(20, noMutex)) m_extra.emplace_back(m_server.accept(0, noMutex));
        }
    }

    SocketServerUdpIO& m_server;
    std::atomic<bool> m_stop{false};
    // Peers accepted while driving are kept alive here, because destroying a virtual socket makes
    // the server forget that peer.
    std::vector<std::unique_ptr<IO>> m_extra;
    std::thread m_thread;
};

TEST(UdpTransport, CreatorsAreRegisteredForBothRoles) {
    // Both roles of IO::UDP must be registered, with the transport name and the class each role
    // builds.
    expectCreatorsForBothRoles(IO::UDP, "UDP", "SocketServerUdpIO", "SocketUdpIO");
}

// Several clients on one server, over IPv4 and IPv6 loopback: each gets a
// virtual socket of its own, named by its printed address; datagrams keep
// their boundaries both ways and replies reach only their peer.
TEST(UdpTransport, PeersAreToldApartByTheirPrintedAddress) {
    // IPv6 loopback is written in brackets, the form SocketAddress is given here.
    for (const char* host : {"127.0.0.1", "[::1]"}) {
        SCOPED_TRACE(host);
        std::unique_ptr<SocketServerUdpIO> server = makeServer(host);
        std::vector<std::unique_ptr<SocketUdpIO>> clients;
        // Maps each client's printed local address to its index, so a virtual socket can be
        // matched to its client through the printed peer address.
        std::map<std::string, size_t> byAddress;
        for (size_t i = 0; i < 3; ++i) {
            clients.push_back(makeClient(server->localAddress()));
            byAddress[clients.back()->localAddress().toString().toStdString()] = i;
        }
        // Three distinct keys prove that each client was bound to its own source address.
        ASSERT_EQ(byAddress.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            // write returns the bytes sent: "first 0" is 7 bytes and "second 0" is 8.
            EXPECT_EQ(clients[i]->write(text("first " + n), noMutex), 7);
            EXPECT_EQ(clients[i]->write(text("second " + n), noMutex), 8);
        }

        // Indexed by client rather than by accept order, because datagrams from different clients
        // may reach the server in any order.
        std::vector<std::unique_ptr<VirtualSocketUdpIO>> peers(3);
        for (int k = 0; k < 3; ++k) {
            std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
            ASSERT_NE(v, nullptr);
            auto it = byAddress.find(v->peerAddress().toString().toStdString());
            ASSERT_NE(it, byAddress.end()) << v->peerAddress().toString().toStdString();
            // A virtual socket shares the server's address and handle, since all peers are served
            // through the one server socket.
            EXPECT_EQ(v->localAddress(), server->localAddress());
            EXPECT_EQ(v->handle(), server->handle());
            EXPECT_TRUE(v->isOpen());
            peers[it->second] = std::move(v);
        }
        // Three peers although six datagrams were sent: second datagrams come from known senders
        // and make no new peer.
        EXPECT_EQ(server->peerCount(), 3u);

        // Second datagrams may still sit in the server socket, and only select moves them into a
        // peer's queue, so reads below rely on this thread.
        Driver driver(*server);
        for (size_t i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i);
            EXPECT_EQ(readSome(*peers[i], 100), "first " + n);
            EXPECT_EQ(readSome(*peers[i], 100), "second " + n);
            // "reply 0" is 7 bytes, sent to this peer's address only.
            EXPECT_EQ(peers[i]->write(text("reply " + n), noMutex), 7);
        }
        // Each client finds only its own reply, which shows that every virtual socket writes to
        // its own peer.
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(readSome(*clients[i], 100), "reply " + std::to_string(i));
    }
}

TEST(UdpTransport, LaterDatagramsOfAKnownSenderGoToItsQueue) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    for (const char* word : {"one", "two", "three"}) client->write(String(word), noMutex);

    // The first select reads "one" from an unknown sender, so it makes a pending peer and reports
    // true.
    EXPECT_TRUE(server->select(kGenerous, noMutex));
    EXPECT_EQ(server->acceptedCount(), 1u);
    // True again with no new data, because the pending peer has not yet been handed out.
    EXPECT_TRUE(server->select(0, noMutex));  // the new peer still waits
    std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    // Accepting hands out the pending peer, so the pending count drops back to zero.
    EXPECT_EQ(server->acceptedCount(), 0u);

    // The next two are no new peer: select keeps going until its time is used up.
    int newPeers = 0;
    // "one" is already queued, so driving select must bring in "two" and "three". A known sender
    // never makes select report a new peer.
    EXPECT_TRUE(
        drive([&] { newPeers += server->select(50, noMutex) ? 1 : 0; }, [&] { return v->queue().datagrams() == 3; }));
    EXPECT_EQ(newPeers, 0);
    EXPECT_EQ(server->peerCount(), 1u);
    EXPECT_TRUE(v->hasData(false));
    EXPECT_EQ(readSome(*v, 100), "one");
    EXPECT_EQ(readSome(*v, 100), "two");
    EXPECT_EQ(readSome(*v, 100), "three");
    EXPECT_FALSE(v->hasData(true));
    // With all three datagrams read, the virtual socket has nothing left to report.
    EXPECT_FALSE(v->select(0, noMutex));
}

// A datagram read in part is finished by the next reads before the next one
// starts: on the server's virtual socket and on the client.
TEST(UdpTransport, PartialReadsKeepTheRestOfTheDatagram) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    // A 25-byte datagram read in steps of 10 comes back as 10, 10 and then 5, never followed by
    // bytes of "xyz".
    const std::string first = pattern(25);
    client->write(text(first), noMutex);
    client->write(String("xyz"), noMutex);
    std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    // Both datagrams are queued before reading, so the third read stopping at 5 bytes shows the
    // boundary is kept even when more data is waiting.
    ASSERT_TRUE(drive([&] { server->select(50, noMutex); }, [&] { return v->queue().datagrams() == 2; }));

    EXPECT_EQ(readSome(*v, 10), first.substr(0, 10));
    EXPECT_EQ(readSome(*v, 10), first.substr(10, 10));
    EXPECT_EQ(readSome(*v, 10), first.substr(20, 5));
    EXPECT_EQ(readSome(*v, 10), "xyz");

    v->write(text(first), noMutex);
    v->write(String("xyz"), noMutex);
    // The client keeps the rest of a partly read datagram in its own buffer, which is why select
    // still reports data afterwards.
    EXPECT_EQ(client->read(10, noMutex).toString().toStdString(), first.substr(0, 10));
    EXPECT_TRUE(client->select(0, noMutex));  // the rest waits
    EXPECT_EQ(client->read(10, noMutex).toString().toStdString(), first.substr(10, 10));
    EXPECT_EQ(readSome(*client, 10), first.substr(20, 5));
    EXPECT_EQ(client->read(10, noMutex).toString(), "xyz");
    // Once the last datagram is read in full, the client has nothing left to report.
    EXPECT_FALSE(client->select(0, noMutex));
}

TEST(UdpTransport, AZeroLengthDatagramThrowsAndMakesNoPeer) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    // A zero-length datagram is sent directly on the client's socket handle.
    ASSERT_EQ(::send(client->handle(), "", 0, 0), 0);
    // The empty datagram makes select throw without creating a peer, and the next datagram shows
    // the server is still usable.
    EXPECT_THROW(server->select(kGenerous, noMutex), ESocketNullByteRecv);
    EXPECT_EQ(server->peerCount(), 0u);
    EXPECT_EQ(server->acceptedCount(), 0u);

    client->write(String("x"), noMutex);
    EXPECT_TRUE(server->select(kGenerous, noMutex));
    std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(readSome(*v, 10), "x");
}

// The largest datagram each family carries arrives whole both ways; one byte
// more is refused by the system.
TEST(UdpTransport, LargestDatagramsArriveWhole) {
    struct Case {
        const char* host;
        size_t largest;
    } cases[] = {{"127.0.0.1", 65507}, {"[::1]", 65527}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        std::unique_ptr<SocketServerUdpIO> server = makeServer(c.host);
        std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
        const std::string big = pattern(c.largest, 1);
        EXPECT_EQ(client->write(text(big), noMutex), int(c.largest));
        std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
        ASSERT_NE(v, nullptr);
        // A 70000-byte request is larger than any datagram, so a single read returns the whole
        // datagram.
        EXPECT_EQ(readSome(*v, 70000), big);

        const std::string back = pattern(c.largest, 2);
        EXPECT_EQ(v->write(text(back), noMutex), int(c.largest));
        EXPECT_EQ(readSome(*client, 70000), back);

        const std::string tooBig = pattern(c.largest + 1);
        // The system refuses one byte over the limit: the client reports it as ESocketMsgSize,
        // while the virtual socket raises its own EVirtualSocketUdpIO.
        EXPECT_THROW(client->write(text(tooBig), noMutex), ESocketMsgSize);
        EXPECT_THROW(v->write(text(tooBig), noMutex), EVirtualSocketUdpIO);
    }
}

TEST(UdpTransport, AcceptWaitsForANewSender) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<VirtualSocketUdpIO> accepted;
    // A timeout of -1 waits without limit. With no Driver running, accept itself reads the socket
    // until a new sender arrives.
    std::thread waiter([&] { accepted.reset(static_cast<VirtualSocketUdpIO*>(server->accept(-1, noMutex))); });
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    client->write(String("hello"), noMutex);
    waiter.join();
    ASSERT_NE(accepted, nullptr);
    // The accepted peer is named by the client's own local address.
    EXPECT_EQ(accepted->peerAddress(), client->localAddress());
    EXPECT_EQ(readSome(*accepted, 10), "hello");
}

// Ending the server from another thread ends a waiting accept with null, as
// does a server whose socket was never opened (nothing can ever come).
TEST(UdpTransport, AcceptEndsWithNullWhenTheServerEnds) {
    struct Case {
        const char* name;
        void (*end)(SocketServerUdpIO&);
    } cases[] = {
        {"close", [](SocketServerUdpIO& s) { s.close(); }},
        {"shutdown", [](SocketServerUdpIO& s) { s.shutdown(SHUT_RDWR); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SocketServerUdpIO> server = makeServer();
        std::atomic<bool> returned{false};
        // A non-null starting value, never dereferenced, so the nullptr check below proves that
        // accept really returned and assigned null.
        IO* result = reinterpret_cast<IO*>(1);
        std::thread waiter([&] {
            result = server->accept(-1, noMutex);
            returned.store(true);
        });
        // The server may be ended before or after the waiter enters accept, and both orders must
        // produce null.
        c.end(*server);
        waiter.join();
        EXPECT_TRUE(returned.load());
        EXPECT_EQ(result, nullptr);
        // Once the server has ended, accept returns null at once even with a timeout.
        EXPECT_EQ(server->accept(kGenerous, noMutex), nullptr);  // and at once from then on
    }
    // A server that never listened has no socket, so accept with no time limit returns null
    // instead of waiting forever.
    std::unique_ptr<IO> neverListened(IO::create(IO::Server, IO::UDP));
    EXPECT_EQ(neverListened->accept(-1, noMutex), nullptr);
    EXPECT_FALSE(neverListened->select(0, noMutex));
}

// A destroyed server detaches its virtual sockets: they report the server
// gone, while what they had queued can still be read. A new peer that was
// never handed out goes with the server.
TEST(UdpTransport, VirtualSocketsOutliveTheirServer) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    std::unique_ptr<SocketUdpIO> other = makeClient(server->localAddress());
    client->write(String("a"), noMutex);
    client->write(String("b"), noMutex);
    std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    // Both of client's datagrams are queued in v before the server goes away.
    ASSERT_TRUE(drive([&] { server->select(50, noMutex); }, [&] { return v->queue().datagrams() == 2; }));
    // other's datagram makes a second peer that is left pending and never accepted.
    other->write(String("never accepted"), noMutex);
    ASSERT_TRUE(server->select(kGenerous, noMutex));
    EXPECT_EQ(server->acceptedCount(), 1u);
    EXPECT_EQ(server->peerCount(), 2u);

    // Destroying the server detaches v and takes the pending peer from other with it.
    server.reset();
    EXPECT_FALSE(v->isOpen());
    // Once detached, the virtual socket reports handle -1.
    EXPECT_EQ(v->handle(), -1);
    EXPECT_THROW(v->localAddress(), EVirtualSocketUdpIO);
    EXPECT_THROW(v->write(String("late"), noMutex), EVirtualSocketUdpIO);
    // peerAddress still answers after detaching, unlike localAddress, and the queued "a" and "b"
    // can still be read.
    EXPECT_EQ(v->peerAddress(), client->localAddress());
    EXPECT_EQ(readSome(*v, 10), "a");
    EXPECT_EQ(readSome(*v, 10), "b");
}

// Closing or destroying a virtual socket makes the server forget the peer:
// its next datagram makes a new virtual socket.
TEST(UdpTransport, AClosedVirtualSocketLeavesTheServer) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    client->write(String("1"), noMutex);
    std::unique_ptr<VirtualSocketUdpIO> first = acceptOne(*server);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(server->peerCount(), 1u);

    // Closing removes the peer from the server at once, before the virtual socket is destroyed.
    first->close();
    EXPECT_EQ(server->peerCount(), 0u);
    EXPECT_FALSE(first->isOpen());
    EXPECT_EQ(first->handle(), -1);
    // A closed virtual socket throws the base Exception on select, hasData and read, and
    // EVirtualSocketUdpIO on write.
    EXPECT_THROW(first->select(0, noMutex), Exception);
    EXPECT_THROW(first->hasData(true), Exception);
    EXPECT_THROW(readSome(*first, 10), Exception);
    EXPECT_THROW(first->write(String("x"), noMutex), EVirtualSocketUdpIO);

    client->write(String("2"), noMutex);
    // The server forgot this address when first was closed, so the next datagram from it makes a
    // new virtual socket.
    std::unique_ptr<VirtualSocketUdpIO> second = acceptOne(*server);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->peerAddress(), first->peerAddress());
    EXPECT_EQ(readSome(*second, 10), "2");
    second.reset();
    EXPECT_EQ(server->peerCount(), 0u);
    // Destroying the already closed virtual socket leaves the count at zero; nothing is removed
    // twice.
    first.reset();
    EXPECT_EQ(server->peerCount(), 0u);
}

TEST(UdpTransport, ClientSelectReportsWaitingDatagrams) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    // A client's peer is the address it was connected to.
    EXPECT_EQ(client->peerAddress(), server->localAddress());
    EXPECT_FALSE(client->select(0, noMutex));
    EXPECT_FALSE(client->hasData(false));
    client->write(String("ping"), noMutex);
    std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    v->write(String("pong"), noMutex);
    // No Driver is needed here: v writes straight through the server socket, and select on the
    // client waits up to kGenerous.
    EXPECT_TRUE(client->select(kGenerous, noMutex));
    EXPECT_EQ(readSome(*client, 10), "pong");
    client->close();
    EXPECT_FALSE(client->isOpen());
}

// Request and answer between a client, the server's driving thread and a
// reader thread echoing through the virtual socket, each on its own thread.
TEST(UdpTransport, DrivingThreadReaderAndClientTogether) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    client->write(String("0"), noMutex);
    std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    constexpr int kRounds = 200;
    std::thread echo([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Each read returns only after the Driver thread has moved the client's datagram into
            // v's queue.
            std::string got = readSome(*v, 100);
            if (got != std::to_string(i)) {
                // ADD_FAILURE and return, rather than ASSERT, because this runs on a thread of its
                // own.
                ADD_FAILURE() << "round " << i << " got " << got;
                return;
            }
            v->write(text("echo " + got), noMutex);
        }
    });
    {
        // The Driver is scoped so that it stops after the last round and before the echo thread is
        // joined.
        Driver driver(*server);
        for (int i = 0; i < kRounds; ++i) {
            // Round 0's "0" was already sent before accept, so sending starts at round 1.
            if (i > 0) client->write(text(std::to_string(i)), noMutex);
            ASSERT_EQ(readSome(*client, 100), "echo " + std::to_string(i));
        }
    }
    echo.join();
}

// The server goes while another thread writes through one of its virtual
// sockets: the writes end with EVirtualSocketUdpIO, never on a dead server.
TEST(UdpTransport, ServerDestroyedWhileAVirtualSocketWrites) {
    std::unique_ptr<SocketServerUdpIO> server = makeServer();
    std::unique_ptr<SocketUdpIO> client = makeClient(server->localAddress());
    client->write(String("hi"), noMutex);
    std::unique_ptr<VirtualSocketUdpIO> v = acceptOne(*server);
    ASSERT_NE(v, nullptr);
    std::atomic<int> written{0};
    std::atomic<bool> endedDetached{false};
    std::thread writer([&] {
        try {
            for (;;) {
                // Writes run until the server goes away; isOpen and handle are called on each pass
                // so they also overlap the detach.
                v->write(String("x"), noMutex);
                (void)v->isOpen();
                (void)v->handle();
                written.fetch_add(1);
            }
        } catch (const EVirtualSocketUdpIO&) {
            endedDetached.store(true);
        }
    });
    // At least 20 writes must succeed before the server is destroyed, so it goes away while writes
    // are in progress.
    ASSERT_TRUE(drive([] {}, [&] { return written.load() >= 20; }));
    server.reset();
    writer.join();
    // The loop ended by catching EVirtualSocketUdpIO; any other exception would escape the thread.
    EXPECT_TRUE(endedDetached.load());
}

// The receive queue on its own.

TEST(SocketUdpIOImpl, ReadsNeverJoinTwoDatagrams) {
    SocketUdpIOImpl queue;
    // An empty datagram is refused and nothing is queued.
    EXPECT_FALSE(queue.push("", 0));
    EXPECT_TRUE(queue.push("abc", 3));
    EXPECT_TRUE(queue.push("de", 2));
    EXPECT_EQ(queue.datagrams(), 2u);
    char buffer[16];
    // The 16-byte buffer receives only 3 bytes: a read stops at the end of the first datagram.
    EXPECT_EQ(queue.read(buffer, sizeof buffer, noMutex), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // Reading 1 byte of "de" leaves 'e' in the same datagram, so the datagram count is still 1.
    EXPECT_EQ(queue.read(buffer, 1, noMutex), 1);
    EXPECT_EQ(queue.datagrams(), 1u);
    EXPECT_EQ(queue.read(buffer, sizeof buffer, noMutex), 1);
    EXPECT_EQ(buffer[0], 'e');
    EXPECT_FALSE(queue.hasData());
    EXPECT_EQ(queue.bytes(), 0u);
}

// A peer cannot make the queue grow without limit: beyond its count or its
// bytes datagrams are dropped, once logged; room comes back as it is read.
TEST(SocketUdpIOImpl, IsBoundedInDatagramsAndBytes) {
    LogCapture log;
    SocketUdpIOImpl byCount;
    for (uint32_t i = 0; i < SocketUdpIOImpl::kMaxDatagrams; ++i) ASSERT_TRUE(byCount.push("x", 1));
    EXPECT_FALSE(byCount.push("y", 1));
    EXPECT_FALSE(byCount.push("y", 1));
    // Two dropped pushes produce only one log line.
    EXPECT_EQ(log.count("queue full, datagrams dropped"), 1);
    char c;
    EXPECT_EQ(byCount.read(&c, 1, noMutex), 1);
    // Reading the whole 1-byte datagram frees a slot, so the count is back at kMaxDatagrams.
    EXPECT_TRUE(byCount.push("z", 1));
    EXPECT_EQ(byCount.datagrams(), SocketUdpIOImpl::kMaxDatagrams);

    SocketUdpIOImpl byBytes;
    const std::string big = pattern(65535);
    uint32_t pushed = 0;
    while (byBytes.push(big.data(), uint32_t(big.size()))) ++pushed;
    // Only whole datagrams fit, so the number pushed is the integer quotient of kMaxBytes by
    // 65535.
    EXPECT_EQ(pushed, SocketUdpIOImpl::kMaxBytes / 65535);
    EXPECT_LE(byBytes.bytes(), SocketUdpIOImpl::kMaxBytes);
    // The 5-byte datagram still fits in the bytes left under kMaxBytes.
    EXPECT_TRUE(byBytes.push("small", 5));  // what still fits is taken
    std::string back(65535, '\0');
    EXPECT_EQ(byBytes.read(back.data(), 65535, noMutex), 65535);
    EXPECT_EQ(back, big);
    // The byte-limited queue logs its own single drop line, which makes two in total.
    EXPECT_EQ(log.count("queue full, datagrams dropped"), 2);
}

TEST(SocketUdpIOImpl, AClosedQueueDropsAndThrows) {
    SocketUdpIOImpl queue;
    // Data queued before close cannot be read afterwards, as the read below shows.
    queue.push("kept?", 5);
    queue.close();
    EXPECT_FALSE(queue.isOpen());
    EXPECT_FALSE(queue.push("late", 4));
    char c;
    try {
        queue.read(&c, 1, noMutex);
        ADD_FAILURE() << "read on a closed queue";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "Exception");
        // The exception records the source file that raised it.
        EXPECT_EQ(e.file(), "socketudpio_impl.cpp");
    }
    EXPECT_THROW(queue.select(0, noMutex), Exception);
    EXPECT_THROW(queue.hasData(), Exception);
}

// A reader waiting for a datagram holds neither the queue's lock nor its own
// caller's lock: another thread takes that lock and pushes, which wakes it.
TEST(SocketUdpIOImpl, AWaitingReaderLetsThePushThrough) {
    SocketUdpIOImpl queue;
    Mutex callerLock;
    std::atomic<bool> waiting{false};
    std::string got;
    std::thread reader([&] {
        // The reader holds callerLock while it waits. read must release it, or the push below,
        // which takes the same lock, would deadlock.
        Lock hold(callerLock);
        waiting.store(true);
        char buffer[16];
        int n = queue.read(buffer, sizeof buffer, callerLock);
        got.assign(buffer, n > 0 ? size_t(n) : 0);
    });
    // The reader may not have entered read yet when the push happens, but then read simply finds
    // the datagram already queued.
    ASSERT_TRUE(drive([] {}, [&] { return waiting.load(); }));
    {
        Lock hold(callerLock);
        EXPECT_TRUE(queue.push("woken", 5));
    }
    reader.join();
    EXPECT_EQ(got, "woken");
}

TEST(SocketUdpIOImpl, CloseWakesAWaitingReader) {
    SocketUdpIOImpl queue;
    std::atomic<bool> threw{false};
    std::thread reader([&] {
        char c;
        try {
            queue.read(&c, 1, noMutex);
        } catch (const Exception&) {
            threw.store(true);
        }
    });
    // If close happens before the reader enters read, read throws anyway, so either order sets
    // threw.
    queue.close();
    reader.join();
    EXPECT_TRUE(threw.load());

    SocketUdpIOImpl other;
    std::atomic<int> result{-1};
    std::thread selector([&] {
        try {
            result.store(other.select(-1, noMutex) ? 1 : 0);
        } catch (const Exception&) {
            result.store(2);
        }
    });
    other.close();
    selector.join();
    EXPECT_NE(result.load(), 1);  // false when woken, Exception when closed first
}

}  // namespace
}  // namespace p2ptoolkit
