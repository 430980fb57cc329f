#include "app/controlchannel.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eventually.h"
#include "tests/support/testhttpserver.h"
#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/xmlrpc/rpcfixture.h"
#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xmlrpc/client.h"

namespace korvelconnect {
namespace {

using p2ptoolkit::xmlrpc::Value;

// The main dialog's side of the channel, recording what reaches it.
struct RecordingDialog : IRpcExitKorvelConnectNotify,
                         IRpcDisconnectKorvelConnectNotify,
                         IRpcOpenConfiguratorKorvelConnectNotify,
                         IRpcAliveKorvelConnectNotify,
                         IRpcSslStatusKorvelConnectNotify {
    void OnKorvelConnectExit() override { record("exit"); }
    void OnKorvelConnectDisconnect() override { record("disconnect"); }
    void onOpenConfigurator() override { record("configurator"); }
    bool onAlive() override { return alive; }
    void onSslStatus(const std::string& event, bool force) override {
        record("ssl " + event + (force ? " forced" : ""));
    }
    void record(const std::string& what) {
        std::lock_guard<std::mutex> hold(lock);
        calls.push_back(what);
    }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    ControlTargets targets() { return {this, this, this, this, this}; }

    std::mutex lock;
    std::vector<std::string> calls;
    bool alive = true;
};

// A running control channel on a port the system picks.
class ControlChannel : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<RpcServerThread>(dialog.targets(), ownerLock, stopFlag, 0);
        ASSERT_TRUE(server->start());
        ASSERT_TRUE(p2ptoolkit::test::eventually([&] { return server->isListening(); }, std::chrono::seconds(10)));
        ports = {server->boundPort(), server->boundPort()};
    }
    void TearDown() override {
        if (!server) return;
        ownerLock.lock();
        stopFlag = true;
        ownerLock.unlock();
        EXPECT_TRUE(server->stop(30000));
    }
    Value call(const char* method, const Value& params) {
        p2ptoolkit::xmlrpc::Client client(p2ptoolkit::String("127.0.0.1:") + p2ptoolkit::String::fromUInt(ports.first),
                                          "/rpc", 0);
        Value result;
        client.execute(result, 10000, method, params);
        return result;
    }

    RecordingDialog dialog;
    p2ptoolkit::Mutex ownerLock;
    bool stopFlag = false;
    std::unique_ptr<RpcServerThread> server;
    ControlPorts ports;
};

TEST_F(ControlChannel, TheFiveMethods) {
    Value exit = call("ExitKorvelConnect", Value());
    EXPECT_FALSE(exit.isFault());
    EXPECT_FALSE(exit.isValid());  // no value
    EXPECT_FALSE(call("DisconnectKorvelConnect", Value()).isValid());
    EXPECT_FALSE(call("OpenConfiguratorKorvelConnect", Value()).isValid());
    Value alive = call("AliveKorvelConnect", Value());
    ASSERT_EQ(alive.type(), p2ptoolkit::xmlrpc::kBoolean);
    EXPECT_TRUE(alive.asBoolean());

    Value one;
    one.get(0) = Value("ServerFound");
    EXPECT_TRUE(call("NotifySslStatus", one).asBoolean());
    Value two;
    two.get(0) = Value("ServerLost");
    two.get(1) = Value(true);
    EXPECT_TRUE(call("NotifySslStatus", two).asBoolean());

    EXPECT_EQ(dialog.taken(), (std::vector<std::string>{"exit", "disconnect", "configurator", "ssl ServerFound",
                                                        "ssl ServerLost forced"}));
    Value unknown = call("NoSuchMethod", Value());
    ASSERT_TRUE(unknown.isFault());
}

TEST_F(ControlChannel, BadSslParametersChangeNothing) {
    Value wrongKind;
    wrongKind.get(0) = Value(5);
    EXPECT_TRUE(call("NotifySslStatus", wrongKind).isFault());  // no answer: the client reports a fault
    Value badForce;
    badForce.get(0) = Value("ServerFound");
    badForce.get(1) = Value(1.5);  // a double is no boolean (any non-empty string would be)
    EXPECT_TRUE(call("NotifySslStatus", badForce).isFault());
    EXPECT_TRUE(call("NotifySslStatus", Value()).isFault());
    EXPECT_TRUE(dialog.taken().empty());
}

TEST_F(ControlChannel, LaunchCallsReachTheRunningInstance) {
    EXPECT_TRUE(callAliveKorvelConnect(ports));
    EXPECT_TRUE(callExitKorvelConnect(ports));
    EXPECT_TRUE(callDisconnectKorvelConnect(ports));
    EXPECT_TRUE(callOpenConfiguratorKorvelConnect(ports));
    EXPECT_TRUE(callNotifySslStatus(ports));
    EXPECT_EQ(dialog.taken(),
              (std::vector<std::string>{"exit", "disconnect", "configurator", "ssl logSslStatus forced"}));
    dialog.alive = false;
    EXPECT_FALSE(callAliveKorvelConnect(ports));
}

TEST_F(ControlChannel, StoppingWakesTheServerAtOnce) {
    ownerLock.lock();
    stopFlag = true;
    ownerLock.unlock();
    // Well inside one 5000 ms slice: the stop wakes the slice in progress.
    EXPECT_TRUE(server->stop(4000));
    EXPECT_FALSE(server->isListening());
    server.reset();
}

using p2ptoolkit::test::closedPort;

TEST(ControlChannelClient, NoInstanceMeansNoAnswer) {
    ControlPorts nobody{closedPort(), closedPort()};
    EXPECT_FALSE(callAliveKorvelConnect(nobody));
    EXPECT_FALSE(callExitKorvelConnect(nobody));
    EXPECT_FALSE(callNotifySslStatus(nobody));
}

TEST(ControlChannelClient, TricklingPortsCannotHoldALaunchPastItsDeadline) {
    // Each byte of the answer comes in time, the whole answer far too late.
    const std::string body =
        "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t"
        "<value><boolean>1</boolean></value>\r\n</param></params></methodResponse>\r\n";
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    using p2ptoolkit::test::ScriptedHttpServer;
    ScriptedHttpServer first(answer, ScriptedHttpServer::Mode::Trickle);
    ScriptedHttpServer second(answer, ScriptedHttpServer::Mode::Trickle);
    // The exit call allows 5000 ms per port; the launch's deadline comes first.
    const ControlPorts ports{first.port(), second.port(), p2ptoolkit::monotonicMs() + 1000};
    EXPECT_FALSE(callExitKorvelConnect(ports));
    EXPECT_TRUE(p2ptoolkit::test::eventually([&] { return first.served() == 1; }));
    EXPECT_TRUE(first.clientLeftEarly());
    // Nothing was left of the deadline for the second port.
    EXPECT_EQ(second.lastRequest(), "");
}

// A listener on a loopback port the system picks, standing for another
// program that holds the control port.
class PortHolder {
public:
    PortHolder() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_socket, 1) == 0 &&
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~PortHolder() { release(); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    uint16_t port() const { return m_port; }
    void release() {
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
    }

private:
    int m_socket = -1;
    uint16_t m_port = 0;
};

// The control channel's thread started on a port that another program holds.
class ControlChannelHeldPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(holder.port(), 0); }
    void TearDown() override {
        lock.lock();
        stop = true;
        lock.unlock();
        EXPECT_TRUE(server.stop(10000));
    }

    PortHolder holder;
    RecordingDialog dialog;
    p2ptoolkit::Mutex lock;
    bool stop = false;
    RpcServerThread server{dialog.targets(), lock, stop, holder.port()};
};

// Another program holds the port: the thread tries again once a work slice,
// never in a loop, and still stops at once when asked. A spinning retry would
// make thousands of tries while the test watches; the count is held against
// the slices that the watch lasted, however slow the machine made it.
TEST_F(ControlChannelHeldPortTest, APortHeldElsewhereIsRetriedOnceASlice) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(p2ptoolkit::test::eventually([&] { return server.listenAttempts() >= 1; }));
    // The watch: time for a spinning retry to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint32_t attempts = server.listenAttempts();
    const auto watched =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    EXPECT_FALSE(server.isListening());
    EXPECT_LE(attempts, 1 + watched.count() / RpcServerThread::kSliceMs + 1) << "in " << watched.count() << " ms";
}

// Once the other program lets the port go, the next try takes it.
TEST_F(ControlChannelHeldPortTest, APortLetGoIsTakenAtTheNextTry) {
    ASSERT_TRUE(server.start());
    ASSERT_TRUE(p2ptoolkit::test::eventually([&] { return server.listenAttempts() >= 1; }));
    EXPECT_FALSE(server.isListening());
    holder.release();
    EXPECT_TRUE(p2ptoolkit::test::eventually([&] { return server.isListening(); }));
    EXPECT_EQ(server.boundPort(), holder.port());
    EXPECT_GE(server.listenAttempts(), 2u);
}

}  // namespace
}  // namespace korvelconnect
