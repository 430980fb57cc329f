// The method table and the passes of `work`, driven from the test's own thread.
#include "toolkit/libs/xmlrpc/server.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/xmlrpc/rpcfixture.h"
#include "toolkit/libs/net/errors.h"
#include "toolkit/libs/net/nextio.h"
#include "toolkit/libs/net/socketio.h"
#include "toolkit/libs/xmlrpc/client.h"

namespace p2ptoolkit::test {
namespace {

using xmlrpc::Server;
using xmlrpc::Value;

TEST(Server, TheLastMethodRegisteredUnderANameIsCalled) {
    FunctionMethod first("m", [](const Value&) { return Value(1); });
    FunctionMethod second("m", [](const Value&) { return Value(2); });
    FunctionMethod other("mm", [](const Value&) { return Value(3); });
    Server server;
    server.addMethod(&first);
    server.addMethod(&other);
    server.addMethod(&second);
    EXPECT_EQ(server.callMethod(String("m"), Value()).asInteger(), 2);
    EXPECT_EQ(server.callMethod(String("mm"), Value()).asInteger(), 3);
    EXPECT_EQ(first.calls.load(), 0);
}

TEST(Server, UnknownAndEmptyNamesAreFaultOne) {
    LogCapture log;
    Server server;
    for (const char* name : {"nothing", ""}) {
        Value result = server.callMethod(String(name), Value());
        EXPECT_TRUE(result.isFault());
        EXPECT_EQ(result.asString(), "1: unknown method name");
        EXPECT_TRUE(log.contains(std::string("TRACE xmlrpc.Server.callMethod not found: ") + name));
    }
}

TEST(Server, APeerCannotWriteALineOfItsOwnIntoTheLog) {
    LogCapture log;
    RunningServer server({});
    const RawReply reply = rawExchange(server.port(), request(callBody("x\r\nERROR forged.line\x1b[0m")));
    EXPECT_NE(bodyOf(reply.bytes).find("unknown method name"), std::string::npos) << reply.bytes;
    ASSERT_TRUE(log.waitFor("not found: "));
    EXPECT_TRUE(log.contains("not found: x\\r\\nERROR forged.line\\x1B[0m"));
    for (const std::string& line : log.lines()) {
        const std::string text = line.substr(0, line.size() - (line.ends_with('\n') ? 1 : 0));
        EXPECT_EQ(text.find_first_of("\r\n\x1b"), std::string::npos) << text;
    }
}

TEST(Server, EachPassAcceptsOneConnectionAndLogsEveryTenth) {
    LogCapture log;
    Server server;
    server.listen(String("127.0.0.1:0"), IO::TCP, 32);
    const uint16_t port = static_cast<uint16_t>(server.localAddress().port().toInt());
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 10; ++i) clients.push_back(std::make_unique<RawConnection>(port));

    server.work(0);
    EXPECT_EQ(server.connectionCount(), 1u);
    for (int i = 0; i < 8; ++i) server.work(0);
    EXPECT_EQ(server.connectionCount(), 9u);
    EXPECT_FALSE(log.contains("connections opened"));
    server.work(0);
    EXPECT_EQ(server.connectionCount(), 10u);
    EXPECT_TRUE(log.contains("TRACE xmlrpc.Server.work 10 connections opened"));
    // The server's destructor ends the ten silent connections.
}

TEST(Server, WorkWithoutAnOpenListenerReturnsAtOnce) {
    LogCapture log;
    Server never;
    never.work(60000);
    Server closed;
    closed.listen(String("127.0.0.1:0"), IO::TCP, 5);
    closed.close();
    closed.work(60000);
    EXPECT_EQ(log.count("TRACE xmlrpc.Server.work socket not valid!"), 2u);
}

TEST(Server, FinishedConnectionsAreReapedInTheNextPass) {
    FunctionMethod alive("AliveKorvelConnect", [](const Value&) { return Value(true); });
    Server server;
    server.addMethod(&alive);
    server.listen(String("127.0.0.1:0"), IO::TCP, 5);
    const uint16_t port = static_cast<uint16_t>(server.localAddress().port().toInt());
    std::thread client([&] { rawExchange(port, request(callBody("AliveKorvelConnect"))); });
    bool held = false;
    // A pass reaps before it accepts: the pass that accepts leaves it held.
    EXPECT_TRUE(eventually([&] {
        server.work(0);
        held = held || server.connectionCount() == 1;
        return alive.calls.load() == 1 && server.connectionCount() == 0;
    }));
    client.join();
    EXPECT_TRUE(held);
    EXPECT_EQ(alive.calls.load(), 1);
}

// A listener whose accept always fails as it does when no descriptor is left.
class ExhaustedListener : public IO {
public:
    static std::atomic<int> accepts;
    static IO* create() { return new ExhaustedListener; }
    const char* className() const override { return "ExhaustedListener"; }
    bool isOpen() const override { return true; }
    void listen(const SocketAddress&, bool, int, const String&) override {}
    bool select(int, IMutex&) override { return true; }
    IO* accept(int, IMutex&) override {
        accepts.fetch_add(1);
        P2P_THROW(ESocket, socketerrors::kTooManyFiles);
    }
    int protocol() override { return 3; }
};
std::atomic<int> ExhaustedListener::accepts{0};

TEST(Server, FailingAcceptsArePacedNotSpun) {
    LogCapture log;
    IO::registerCreator(&ExhaustedListener::create, IO::Server, 3);
    {
        Server server;
        server.listen(String("127.0.0.1:0"), 3, 5);
        ExhaustedListener::accepts.store(0);
        const int64_t start = steadyMs();
        server.work(1000);
        EXPECT_GE(steadyMs() - start, 900);  // still serves its whole duration
    }
    IO::registerCreator(nullptr, IO::Server, 3);
    // Spinning would make millions of attempts in a second; the pause doubles
    // from 20 ms, so a handful are made.
    EXPECT_GE(ExhaustedListener::accepts.load(), 2);
    EXPECT_LE(ExhaustedListener::accepts.load(), 20);
    EXPECT_TRUE(log.contains("(10024)"));
}

}  // namespace
}  // namespace p2ptoolkit::test

namespace p2ptoolkit::test {
namespace {

TEST(Server, StoppingLetsAnAnswerInProgressFinish) {
    // A call that stops the server (the control channel's exit does) must
    // still get its answer.
    std::atomic<bool> entered{false};
    FunctionMethod slow("Slow", [&](const xmlrpc::Value&) {
        entered = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return xmlrpc::Value(true);
    });
    RunningServer server({&slow});
    xmlrpc::Value result;
    std::thread caller([&] {
        xmlrpc::Client client(String::copy(server.host().c_str()), "/rpc");
        client.execute(result, 30000, "Slow", xmlrpc::Value());
    });
    for (int i = 0; i < 3000 && !entered; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(entered.load());
    server.stop();
    caller.join();
    ASSERT_EQ(result.type(), xmlrpc::kBoolean) << result.toXml().toStdString();
    EXPECT_TRUE(result.asBoolean());
}

}  // namespace
}  // namespace p2ptoolkit::test

namespace p2ptoolkit::test {
namespace {

// The accepted connections of a real TCP listener, each wrapped so that its
// thread can be held in its waits for request bytes: the socket stays the
// real one, so the server sees what the peer did (bytes, end of stream)
// while the thread cannot act on it yet.
struct HoldGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Waits held now, over all connections.
    int held = 0;
    // For connections accepted from now on: the reads their thread makes
    // before every later wait is held; -1 never holds it.
    int readsBeforeHold = -1;
    // Per accepted connection, in the order accepted.
    std::vector<int> fds;
    std::vector<int> bytesRead;

    void reset() {
        std::lock_guard<std::mutex> hold(mutex);
        open = false;
        held = 0;
        readsBeforeHold = -1;
        fds.clear();
        bytesRead.clear();
    }
    void pass() {
        std::unique_lock<std::mutex> hold(mutex);
        ++held;
        changed.notify_all();
        changed.wait_for(hold, std::chrono::milliseconds(4 * kGenerousMs), [&] { return open; });
        --held;
    }
    void release() {
        std::lock_guard<std::mutex> hold(mutex);
        open = true;
        changed.notify_all();
    }
    bool waitHeld(int n) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::milliseconds(kGenerousMs), [&] { return held >= n; });
    }
    bool waitAccepted(size_t n) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::milliseconds(kGenerousMs), [&] { return fds.size() >= n; });
    }
    int fd(size_t i) {
        std::lock_guard<std::mutex> hold(mutex);
        return fds.at(i);
    }
    int read(size_t i) {
        std::lock_guard<std::mutex> hold(mutex);
        return bytesRead.at(i);
    }
};
HoldGate g_gate;

constexpr int kHeldProtocol = 3;

class HeldIO : public NextIO {
public:
    HeldIO(size_t index, int readsBeforeHold) : m_index(index), m_readsBeforeHold(readsBeforeHold) {}
    const char* className() const override { return "HeldIO"; }
    int handle() override { return getNext()->handle(); }
    int protocol() override { return kHeldProtocol; }
    using NextIO::read;
    bool select(int timeoutMs, IMutex& lock) override {
        if (m_readsBeforeHold >= 0 && m_reads >= m_readsBeforeHold) g_gate.pass();
        return getNext()->select(timeoutMs, lock);
    }
    int read(void* buffer, unsigned length, IMutex& lock) override {
        ++m_reads;
        const int n = getNext()->read(buffer, length, lock);
        if (n > 0) {
            std::lock_guard<std::mutex> hold(g_gate.mutex);
            g_gate.bytesRead[m_index] += n;
        }
        return n;
    }

private:
    const size_t m_index;
    const int m_readsBeforeHold;
    int m_reads = 0;  // the connection's thread only
};

class HeldListener : public NextIO {
public:
    static IO* create() { return new HeldListener; }
    HeldListener() { setNext(gc::Ptr<IO>(new SocketIO)); }
    const char* className() const override { return "HeldListener"; }
    int protocol() override { return kHeldProtocol; }
    SocketAddress localAddress() const override { return static_cast<const IO&>(*getNext()).localAddress(); }
    IO* accept(int timeoutMs, IMutex& lock) override {
        IO* accepted = getNext()->accept(timeoutMs, lock);
        if (!accepted) return nullptr;
        std::lock_guard<std::mutex> hold(g_gate.mutex);
        HeldIO* held = new HeldIO(g_gate.fds.size(), g_gate.readsBeforeHold);
        held->setNext(gc::Ptr<IO>(accepted));
        g_gate.fds.push_back(accepted->handle());
        g_gate.bytesRead.push_back(0);
        g_gate.changed.notify_all();
        return held;
    }
};

// A server on the held listener, worked by a thread of its own; at its end
// the gate opens, so that the held threads finish.
class HeldServer {
public:
    explicit HeldServer(uint32_t maxConnections) {
        g_gate.reset();
        IO::registerCreator(&HeldListener::create, IO::Server, kHeldProtocol);
        xmlrpc::ServerLimits limits;
        limits.maxConnections = maxConnections;
        // Only the test ends these waits.
        limits.ioTimeoutMs = 8 * kGenerousMs;
        limits.requestDeadlineMs = 8 * kGenerousMs;
        m_server.setLimits(limits);
        m_server.addMethod(&alive);
        m_server.listen(String("127.0.0.1:0"), kHeldProtocol, 32);
        m_port = static_cast<uint16_t>(m_server.localAddress().port().toInt());
        m_worker = std::thread([this] {
            while (!m_stop.load()) m_server.work(20);
        });
    }
    ~HeldServer() {
        m_stop.store(true);
        m_worker.join();
        g_gate.release();
        IO::registerCreator(nullptr, IO::Server, kHeldProtocol);
    }
    uint16_t port() const { return m_port; }

    // Opens a connection whose thread is held after `readsBeforeHold` reads
    // (-1: never), once the server has accepted it.
    std::unique_ptr<RawConnection> connect(int readsBeforeHold) {
        {
            std::lock_guard<std::mutex> hold(g_gate.mutex);
            g_gate.readsBeforeHold = readsBeforeHold;
        }
        auto connection = std::make_unique<RawConnection>(m_port);
        EXPECT_TRUE(connection->connected());
        EXPECT_TRUE(g_gate.waitAccepted(++m_accepted));
        return connection;
    }
    // Whether the server's side of the `index`th connection sees the peer's end of stream.
    bool seesEndOfStream(size_t index) {
        return eventually([&] {
            pollfd p{g_gate.fd(index), POLLRDHUP, 0};
            return ::poll(&p, 1, 0) > 0 && (p.revents & POLLRDHUP) != 0;
        });
    }

    FunctionMethod alive{"AliveKorvelConnect", [](const xmlrpc::Value&) { return xmlrpc::Value(true); }};

private:
    Server m_server;
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    uint16_t m_port = 0;
    size_t m_accepted = 0;
};

const std::string kPartialRequest = "POST /rpc HTTP/1.1\r\n";

bool answered(const std::string& reply) { return bodyOf(reply).find("<boolean>1</boolean>") != std::string::npos; }

TEST(Server, APeerThatClosedItsSideWithoutARequestMakesRoomBeforeALiveOne) {
    struct Case {
        const char* name;
        // The thread's reads before it is held: 1 reads the partial request first.
        int readsBeforeHold;
        bool partialRequest;
    };
    const Case cases[] = {
        {"partial request read, then the end of stream", 1, true},
        {"partial request and end of stream both unread", 0, true},
        {"end of stream alone, unread", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldServer server(3);
        // Two that half-close, the older first, each with its thread held.
        std::vector<std::unique_ptr<RawConnection>> dead;
        for (size_t i = 0; i < 2; ++i) {
            dead.push_back(server.connect(c.readsBeforeHold));
            if (c.partialRequest) {
                ASSERT_TRUE(dead[i]->send(kPartialRequest));
            }
            if (c.readsBeforeHold > 0) {
                ASSERT_TRUE(g_gate.waitHeld(static_cast<int>(i) + 1));
                ASSERT_EQ(g_gate.read(i), static_cast<int>(kPartialRequest.size()));
            }
            ASSERT_EQ(::shutdown(dead[i]->fd(), SHUT_WR), 0);
            ASSERT_TRUE(server.seesEndOfStream(i));
            ASSERT_TRUE(g_gate.waitHeld(static_cast<int>(i) + 1));
        }
        // Then a live one that has sent nothing yet, its thread free.
        std::unique_ptr<RawConnection> live = server.connect(-1);

        // A new caller takes the place of the older dead one.
        const RawReply reply = rawExchange(server.port(), request(callBody("AliveKorvelConnect")));
        EXPECT_TRUE(answered(reply.bytes)) << reply.bytes;
        ASSERT_TRUE(live->stillOpen());
        EXPECT_TRUE(dead[0]->closedByPeer());
        EXPECT_TRUE(dead[1]->stillOpen());

        // The live one still has its place: its call is answered.
        ASSERT_TRUE(live->send(request(callBody("AliveKorvelConnect"))));
        std::string answer;
        EXPECT_TRUE(live->readToEnd(answer));
        EXPECT_TRUE(answered(answer)) << answer;
        EXPECT_EQ(server.alive.calls.load(), 2);
    }
}

TEST(Server, APeerThatClosedItsSideAfterAWholeRequestKeepsItsPlace) {
    // A whole request, then the end of stream: a peer that waits for its
    // answer, not one that gave up, even while its thread has read nothing.
    HeldServer server(2);
    std::unique_ptr<RawConnection> waiting = server.connect(0);
    ASSERT_TRUE(waiting->send(request(callBody("AliveKorvelConnect"))));
    ASSERT_EQ(::shutdown(waiting->fd(), SHUT_WR), 0);
    ASSERT_TRUE(server.seesEndOfStream(0));
    ASSERT_TRUE(g_gate.waitHeld(1));
    std::unique_ptr<RawConnection> quiet = server.connect(-1);

    const RawReply reply = rawExchange(server.port(), request(callBody("AliveKorvelConnect")));
    EXPECT_TRUE(answered(reply.bytes)) << reply.bytes;
    EXPECT_TRUE(quiet->closedByPeer());
    ASSERT_TRUE(waiting->stillOpen());

    g_gate.release();
    std::string answer;
    EXPECT_TRUE(waiting->readToEnd(answer));
    EXPECT_TRUE(answered(answer)) << answer;
}

}  // namespace
}  // namespace p2ptoolkit::test
