// The method table and the passes of `work`, driven from the test's own thread.
#include "toolkit/libs/xmlrpc/server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/xmlrpc/rpcfixture.h"
#include "toolkit/libs/net/errors.h"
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
