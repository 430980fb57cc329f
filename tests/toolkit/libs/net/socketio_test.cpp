/*
 * Exercises the TCP socket IO over loopback: TcpPair builds a listener, a client connected to it
 * and the accepted server side, and the tests move data between them. Other tests check the
 * options accepted sockets get, accept and select time-outs, how an unopened IO and a failed
 * connect behave, and how a filter chained in front of a socket forwards to it.
 */
#include "toolkit/libs/net/socketio.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <thread>

#include "toolkit/libs/net/nextio.h"

namespace p2ptoolkit {
namespace {

// Time-out large enough that it runs out only when something has gone wrong.
constexpr int kGenerous = 20000;

// Members are built in declaration order, so the listener exists before the client connects. They
// are destroyed in reverse, server side first.
struct TcpPair {
    std::unique_ptr<IO> listener{IO::create(IO::Server, IO::TCP)};
    std::unique_ptr<IO> client{IO::create(IO::Client, IO::TCP)};
    std::unique_ptr<IO> server;

    TcpPair() {
        listener->init();
        // Port 0 lets the system pick a free port; the client learns it from localAddress().
        listener->listen(SocketAddress(String("127.0.0.1:0")), true, 5, String());
        client->init();
        client->connect(listener->localAddress(), kGenerous, noMutex, String());
        server.reset(listener->accept(kGenerous, noMutex));
    }
};

// Converts the socket's timeval option to milliseconds, e.g. 90 s and 0 µs gives 90000.
int timeoutMs(int fd, int option) {
    timeval tv{};
    socklen_t size = sizeof tv;
    EXPECT_EQ(::getsockopt(fd, SOL_SOCKET, option, &tv, &size), 0);
    return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

// Starts at -1, so a failed getsockopt shows as neither 0 nor 1.
int nodelay(int fd) {
    int value = -1;
    socklen_t size = sizeof value;
    EXPECT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &size), 0);
    return value;
}

TEST(SocketIO, ListenConnectAcceptAndTransfer) {
    TcpPair p;
    ASSERT_NE(p.server, nullptr);
    EXPECT_TRUE(p.server->isOpen());
    EXPECT_STREQ(p.server->className(), "SocketIO");
    EXPECT_EQ(p.server->peerAddress(), p.client->localAddress());
    EXPECT_EQ(p.client->write(String("0123456789"), noMutex), 10);
    Memory m = p.server->read(4096, noMutex);
    EXPECT_EQ(m.size(), 10u);
    EXPECT_EQ(m.toString(), "0123456789");

    std::string big(256 * 1024, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    // The write runs on its own thread because 256 KiB can exceed the socket buffers, and
    // writeFully would block until the reader drains them.
    std::thread writer([&] { p.client->writeFully(String(big.data(), uint32_t(big.size())), noMutex); });
    String back = p.server->readFully(uint32_t(big.size()), noMutex);
    writer.join();
    EXPECT_EQ(back.toStdString(), big);

    p.client->writeFully(String("HEAD\r\n\r\nBODY"), noMutex);
    String head;
    // readUntil returns at the terminator, which it includes, and leaves the bytes after it unread
    // for the next read.
    EXPECT_TRUE(p.server->readUntil(head, String("\r\n\r\n"), 100, noMutex));
    EXPECT_EQ(head, "HEAD\r\n\r\n");
    EXPECT_EQ(p.server->readFully(4, noMutex), "BODY");
}

TEST(SocketIO, AcceptedSocketsCarryTheDefaults) {
    std::unique_ptr<IO> listener(IO::create(IO::Server, IO::TCP));
    // Set before listen, which replaces it: the checks below expect 90000 on the listener as well.
    static_cast<SocketIO&>(*listener).socket().recvtimeout(1234);  // the listener's own setting
    listener->listen(SocketAddress(String("127.0.0.1:0")), true, 5, String());
    EXPECT_EQ(timeoutMs(listener->handle(), SO_RCVTIMEO), 90000);
    std::unique_ptr<IO> client(IO::create(IO::Client, IO::TCP));
    client->connect(listener->localAddress(), kGenerous, noMutex, String());
    std::unique_ptr<IO> server(listener->accept(kGenerous, noMutex));
    ASSERT_NE(server, nullptr);
    // Both time-outs and TCP_NODELAY are set on every accepted socket.
    EXPECT_EQ(timeoutMs(server->handle(), SO_RCVTIMEO), 90000);
    EXPECT_EQ(timeoutMs(server->handle(), SO_SNDTIMEO), 90000);
    EXPECT_EQ(nodelay(server->handle()), 1);
}

TEST(SocketIO, AcceptWithoutClientReturnsNull) {
    std::unique_ptr<IO> listener(IO::create(IO::Server, IO::TCP));
    listener->listen(SocketAddress(String("127.0.0.1:0")), true, 5, String());
    // A short time-out with no client pending gives null without closing the listener.
    EXPECT_EQ(listener->accept(30, noMutex), nullptr);
    EXPECT_TRUE(listener->isOpen());
}

TEST(SocketIO, SelectAnswersReadableOrTimeOut) {
    TcpPair p;
    EXPECT_FALSE(p.server->select(20, noMutex));
    p.client->write(String("x"), noMutex);
    EXPECT_TRUE(p.server->select(kGenerous, noMutex));
    EXPECT_TRUE(p.server->hasData(true));
    EXPECT_FALSE(p.server->hasData(false));
}

// An unopened socket IO is the end of a chain: handle -1, no next layer, no TLS layer, and setNext
// is refused with IOException.
TEST(SocketIO, ChainDefaultsAndProtocol) {
    std::unique_ptr<IO> io(IO::create(IO::Client, IO::TCP));
    EXPECT_FALSE(io->isOpen());
    EXPECT_EQ(io->handle(), -1);
    EXPECT_EQ(io->protocol(), IO::TCP);
    EXPECT_EQ(io->protocolName(), "TCP");
    EXPECT_FALSE(io->hasNext());
    EXPECT_TRUE(io->getTlsLayer().isNull());
    EXPECT_THROW(io->setNext(gc::Ptr<IO>()), IOException);
    EXPECT_EQ(io->peerAddress().kind(), SocketAddress::Unset);
}

TEST(SocketIO, ConnectionToClosedPortFails) {
    // Binding to port 0 and closing again yields a port on which nothing listens.
    std::unique_ptr<IO> probe(IO::create(IO::Server, IO::TCP));
    probe->listen(SocketAddress(String("127.0.0.1:0")), true, 5, String());
    SocketAddress address = probe->localAddress();
    probe->close();
    std::unique_ptr<IO> client(IO::create(IO::Client, IO::TCP));
    // The failed connect throws ESocket and leaves the client closed.
    EXPECT_THROW(client->connect(address, kGenerous, noMutex, String()), ESocket);
    EXPECT_FALSE(client->isOpen());
}

TEST(SocketIO, PeerCloseEndsReadFully) {
    TcpPair p;
    p.client->write(String("ab"), noMutex);
    p.client->close();
    // Only 2 of the 3 bytes arrive before the peer closes, so readFully throws ESocketNullByteRecv
    // rather than returning a short result.
    EXPECT_THROW(p.server->readFully(3, noMutex), ESocketNullByteRecv);
}

// A filter in front of a socket IO sees the socket's answers.
class PassThrough : public NextIO {
public:
    // Overrides only the class name, so every other call is NextIO's forwarding to the next IO.
    const char* className() const override { return "PassThrough"; }
};

TEST(SocketIO, ChainedBehindAFilter) {
    TcpPair p;
    gc::Ptr<IO> filter(new PassThrough);
    // release() hands the client to the gc::Ptr, so the unique_ptr no longer deletes it.
    gc::Ptr<IO> inner(p.client.release());
    filter->setNext(inner);
    EXPECT_TRUE(filter->isOpen());
    EXPECT_EQ(filter->protocol(), IO::TCP);
    EXPECT_EQ(filter->peerAddress(), p.server->localAddress());
    filter->writeFully(String("via filter\n"), noMutex);
    // readLine returns the line without its newline.
    EXPECT_EQ(p.server->readLine(100, noMutex), "via filter");
    // Closing the filter closes the socket behind it.
    filter->close();
    EXPECT_FALSE(inner->isOpen());
}

}  // namespace
}  // namespace p2ptoolkit
