// The server's side of the exchange, over real loopback connections: the
// exact bytes, what the server requires of a request, the bounds it puts on
// a peer, and what a hostile or broken peer gets.
#include "toolkit/libs/xmlrpc/serverconnection.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <stdexcept>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/net/scriptedio.h"
#include "tests/support/toolkit/libs/xmlrpc/rpcfixture.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/xmlrpc/server.h"

namespace p2ptoolkit::test {
namespace {

using xmlrpc::ServerLimits;
using xmlrpc::Value;

const std::string kAliveBody = callBody("AliveKorvelConnect");
const std::string kAliveAnswer =
    "HTTP/1.1 200 OK\r\nServer: Korvel-RPC v1.0\r\nConnection: close\r\nContent-Type: text/xml\r\n"
    "Content-length: 130\r\n\r\n"
    "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n"
    "\t<value><boolean>1</boolean></value>\r\n</param></params></methodResponse>\r\n";

struct AliveServer {
    FunctionMethod alive{"AliveKorvelConnect", [](const Value&) { return Value(true); }};
    RunningServer server;
    explicit AliveServer(const ServerLimits& limits = ServerLimits()) : server({&alive}, limits) {}
};

TEST(ServerConnection, AnswersTheAliveCallByteForByte) {
    AliveServer s;
    const std::string call = request(kAliveBody);
    ASSERT_EQ(call.size(), 117u + 95u);
    RawReply reply = rawExchange(s.server.port(), call);
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, kAliveAnswer);
    EXPECT_EQ(reply.bytes.size(), 108u + 130u);
}

TEST(ServerConnection, UnknownMethodIsFaultOneOnTheConnectionThread) {
    LogCapture log;
    AliveServer s;
    RawReply reply = rawExchange(s.server.port(), request(callBody("NoSuchMethod")));
    const std::string body =
        "<?xml version=\"1.0\"?>\r\n<methodResponse><fault>\r\n\t"
        "<value><struct><member><name>faultCode</name><value><i4>1</i4></value></member>"
        "<member><name>faultString</name><value>unknown method name</value></member></struct></value>"
        "\r\n</fault></methodResponse>\r\n";
    ASSERT_EQ(body.size(), 249u);
    EXPECT_EQ(reply.bytes,
              "HTTP/1.1 200 OK\r\nServer: Korvel-RPC v1.0\r\nConnection: close\r\n"
              "Content-Type: text/xml\r\nContent-length: 249\r\n\r\n" +
                  body);
    EXPECT_TRUE(log.contains("[xmlrpc-serv-con] TRACE xmlrpc.Server.callMethod not found: NoSuchMethod"));

    // No method name at all is the same fault, for the empty name.
    reply = rawExchange(s.server.port(), request("<methodCall></methodCall>"));
    EXPECT_NE(reply.bytes.find("unknown method name"), std::string::npos);
}

// A scripted peer that is always readable and records the size of each write.
class WriteSizesIO : public ReadyScriptedIO {
public:
    using ReadyScriptedIO::ReadyScriptedIO;
    using ReadyScriptedIO::write;
    int write(const void* data, unsigned length, IMutex& lock) override {
        sizes.push_back(length);
        return ScriptedIO::write(data, length, lock);
    }
    std::vector<unsigned> sizes;
};

TEST(ServerConnection, ReadsInAnyPiecesAndWritesInPiecesOf65535) {
    FunctionMethod alive("AliveKorvelConnect", [](const Value&) { return Value(true); });
    FunctionMethod big("big", [](const Value&) { return Value(String::copy(std::string(150000, 'b'))); });
    xmlrpc::Server server;
    server.addMethod(&alive);
    server.addMethod(&big);
    for (unsigned chunk : {1u, 2u, 3u, 7u, 65535u}) {
        SCOPED_TRACE(chunk);
        gc::Ptr<WriteSizesIO> io(new WriteSizesIO(request(kAliveBody), {chunk}));
        xmlrpc::ServerConnection connection(&server, io.get());
        connection.readRequest();
        EXPECT_EQ(io->written(), kAliveAnswer);
        EXPECT_EQ(io->rest(), "");
    }
    gc::Ptr<WriteSizesIO> io(new WriteSizesIO(request(callBody("big"))));
    {
        xmlrpc::ServerConnection connection(&server, io.get());
        connection.readRequest();
    }
    const size_t total = io->written().size();
    ASSERT_GT(total, 150000u);
    EXPECT_EQ(io->sizes, (std::vector<unsigned>{65535, 65535, static_cast<unsigned>(total - 2 * 65535)}));
}

TEST(ServerConnection, APeerThatStopsShortIsNotAnswered) {
    LogCapture log;
    xmlrpc::Server server;
    // No byte at all: the read reports the end without throwing.
    gc::Ptr<WriteSizesIO> silent(new WriteSizesIO(""));
    xmlrpc::ServerConnection first(&server, silent.get());
    first.readRequest();
    EXPECT_EQ(silent->written(), "");
    EXPECT_TRUE(log.contains("TRACE xmlrpc::ServerConnection.readRequest bad connection"));
    // A body shorter than announced fails the read of the rest.
    std::string cut = request(kAliveBody);
    cut.resize(cut.size() - 10);
    gc::Ptr<WriteSizesIO> shortBody(new WriteSizesIO(cut));
    xmlrpc::ServerConnection second(&server, shortBody.get());
    EXPECT_THROW(second.readRequest(), IOException);
    EXPECT_EQ(shortBody->written(), "");
}

TEST(ServerConnection, HeaderVariants) {
    struct Case {
        const char* name;
        std::string bytes;
        bool answered;
    };
    const std::string& b = kAliveBody;
    const std::string n = std::to_string(b.size());
    const std::string host = "Host: 127.0.0.1:9192\r\n";
    const std::string type = "Content-Type: text/xml\r\n";
    const Case cases[] = {
        {"LF-only lines",
         "POST /rpc HTTP/1.1\nHost: 127.0.0.1\nContent-Type: text/xml\nContent-Length: " + n + "\n\n" + b, true},
        {"any request line", "GET /elsewhere HTTP/1.0\r\n" + host + type + "Content-Length: " + n + "\r\n\r\n" + b,
         true},
        {"no request line at all", host + type + "Content-Length: " + n + "\r\n\r\n" + b, true},
        {"capital name", "POST / HTTP/1.1\r\n" + host + type + "CONTENT-LENGTH: " + n + "\r\n\r\n" + b, true},
        {"lower-case name", "POST / HTTP/1.1\r\n" + host + type + "content-length: " + n + "\r\n\r\n" + b, true},
        {"digits then letters", "POST / HTTP/1.1\r\n" + host + type + "Content-Length: " + n + "xyz\r\n\r\n" + b, true},
        {"missing length", "POST / HTTP/1.1\r\n" + host + type + "\r\n" + b, false},
        {"empty length", "POST / HTTP/1.1\r\n" + host + type + "Content-Length:\r\n\r\n" + b, false},
        {"letters", "POST / HTTP/1.1\r\n" + host + type + "Content-Length: abc\r\n\r\n" + b, false},
        {"negative", "POST / HTTP/1.1\r\n" + host + type + "Content-Length: -5\r\n\r\n" + b, false},
        {"wraps 64 bits", "POST / HTTP/1.1\r\n" + host + type + "Content-Length: 18446744073709551711\r\n\r\n" + b,
         false},
        {"beyond 32 bits", "POST / HTTP/1.1\r\n" + host + type + "Content-Length: 4294967391\r\n\r\n" + b, false},
    };
    LogCapture log;
    AliveServer s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawReply reply = rawExchange(s.server.port(), c.bytes);
        EXPECT_TRUE(reply.closed);
        if (c.answered) {
            EXPECT_EQ(reply.bytes, kAliveAnswer);
        } else {
            EXPECT_EQ(reply.bytes, "");
        }
    }
    EXPECT_EQ(s.alive.calls.load(), 6);
    EXPECT_EQ(log.count("readRequest invalid Content-length specified"), 6u);
}

TEST(ServerConnection, BodyArrivingAfterTheHeaderIsWaitedFor) {
    AliveServer s;
    const std::string call = request(kAliveBody);
    RawConnection connection(s.server.port());
    const size_t cut = call.find("\r\n\r\n") + 4 + 10;
    ASSERT_TRUE(connection.send(call.substr(0, cut)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(connection.send(call.substr(cut)));
    std::string answer;
    EXPECT_TRUE(connection.readToEnd(answer));
    EXPECT_EQ(answer, kAliveAnswer);
}

TEST(ServerConnection, BodiesLargerThanOneReadTravelBothWays) {
    FunctionMethod echo("echo", [](const Value& params) { return params[0]; });
    RunningServer server({&echo});
    std::string text(200000, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string body = callBody("echo", "<param><value>" + text + "</value></param>");
    RawReply reply = rawExchange(server.port(), request(body));
    ASSERT_TRUE(reply.closed);
    const std::string expected = "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t<value>" + text +
                                 "</value>\r\n</param></params></methodResponse>\r\n";
    EXPECT_EQ(bodyOf(reply.bytes), expected);
    EXPECT_NE(reply.bytes.find("Content-length: " + std::to_string(expected.size()) + "\r\n"), std::string::npos);
}

TEST(ServerConnection, ParametersArriveAsAnArrayAndNoneAsInvalid) {
    std::mutex mutex;
    std::vector<Value> seen;
    FunctionMethod record("record", [&](const Value& params) {
        std::lock_guard<std::mutex> hold(mutex);
        seen.push_back(params);
        return Value(1);
    });
    RunningServer server({&record});
    rawExchange(server.port(), request(callBody("record")));
    rawExchange(server.port(),
                request(callBody("record",
                                 "<param><value>S</value></param><param><value><boolean>1</boolean></value>"
                                 "</param>")));
    // White space between the elements, as other clients write them.
    rawExchange(server.port(), request("<methodCall>\n<methodName>record</methodName>\n<params>\n<param>\n"
                                       "<value><int>7</int></value>\n</param>\n</params>\n</methodCall>\n"));
    std::lock_guard<std::mutex> hold(mutex);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].isValid());
    ASSERT_EQ(seen[1].type(), 6);
    EXPECT_EQ(seen[1].size(), 2);
    EXPECT_EQ(seen[1][0].asString(), "S");
    EXPECT_TRUE(seen[1][1].asBoolean());
    EXPECT_EQ(seen[2][0].asInteger(), 7);
}

TEST(ServerConnection, UndecodableParameterIsFaultThreeWithoutCallingTheMethod) {
    AliveServer s;
    const std::string params[] = {
        "<param><value><nil/></value></param>",
        "<param><value><i4>1</i4></value></param><param><value><boolean>7</boolean></value></param>",
        "<param><value><array></array></value></param>",
        "<param>no value</param>",
    };
    for (const std::string& p : params) {
        SCOPED_TRACE(p);
        RawReply reply = rawExchange(s.server.port(), request(callBody("AliveKorvelConnect", p)));
        EXPECT_NE(bodyOf(reply.bytes).find("<fault>"), std::string::npos);
        EXPECT_NE(reply.bytes.find("<name>faultCode</name><value><i4>3</i4></value>"), std::string::npos);
        EXPECT_NE(reply.bytes.find("<value>bad parameter</value>"), std::string::npos);
    }
    EXPECT_EQ(s.alive.calls.load(), 0);
}

TEST(ServerConnection, AMethodThatThrowsGetsNoAnswerAndTheServerGoesOn) {
    LogCapture log;
    FunctionMethod toolkit("toolkit", [](const Value&) -> Value { P2P_THROW(EBadItem); });
    FunctionMethod standard("standard", [](const Value&) -> Value { throw std::runtime_error("boom"); });
    FunctionMethod alive("AliveKorvelConnect", [](const Value&) { return Value(true); });
    RunningServer server({&toolkit, &standard, &alive});

    RawReply reply = rawExchange(server.port(), request(callBody("toolkit")));
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, "");
    EXPECT_TRUE(log.contains("TRACE Exception.catch EBadItem:"));

    // An exception from outside the toolkit also ends the request: the
    // connection is released and reaped like any other.
    reply = rawExchange(server.port(), request(callBody("standard")));
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, "");
    EXPECT_EQ(rawExchange(server.port(), request(kAliveBody)).bytes, kAliveAnswer);
    EXPECT_TRUE(eventually([&] {
        uint32_t held = 1;
        server.paused([&](xmlrpc::Server& s) {
            s.work(0);
            held = s.connectionCount();
        });
        return held == 0;
    }));
}

TEST(ServerConnection, SilentClientIsCutOffAfterTenSeconds) {
    AliveServer s;
    RawConnection connection(s.server.port());
    const int64_t start = steadyMs();
    std::string received;
    EXPECT_TRUE(connection.readToEnd(received, kGenerousMs));
    const int64_t waited = steadyMs() - start;
    EXPECT_EQ(received, "");
    EXPECT_GE(waited, 5000);  // not cut off early
    EXPECT_EQ(rawExchange(s.server.port(), request(kAliveBody)).bytes, kAliveAnswer);
}

TEST(ServerConnection, ATricklingClientMeetsTheRequestDeadline) {
    LogCapture log;
    ServerLimits limits;
    limits.requestDeadlineMs = 1500;
    AliveServer s(limits);
    RawConnection connection(s.server.port());
    // A byte at a time, well within each read's time-out, never finishing the header.
    const int64_t start = steadyMs();
    bool cutOff = false;
    while (steadyMs() - start < kGenerousMs) {
        if (!connection.send("X")) {
            cutOff = true;
            break;
        }
        pollfd p{connection.fd(), POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char byte;
            if (::recv(connection.fd(), &byte, 1, 0) <= 0) {
                cutOff = true;
                break;
            }
        }
    }
    EXPECT_TRUE(cutOff);
    EXPECT_TRUE(log.waitFor("readRequest request deadline passed"));
}

TEST(ServerConnection, OversizedHeadersAndBodiesCloseTheConnection) {
    LogCapture log;
    ServerLimits limits;
    limits.maxHeader = 4096;
    limits.maxBody = 1000;
    AliveServer s(limits);
    const std::string filler = "X-Filler: " + std::string(100, 'f') + "\r\n";
    std::string longHeader = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n";
    while (longHeader.size() < 5000) longHeader += filler;

    struct Case {
        const char* name;
        std::string bytes;
        bool answered;
    };
    auto withLength = [](size_t length, const std::string& body) {
        return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n" + body;
    };
    std::string padded = kAliveBody + std::string(1000 - kAliveBody.size(), ' ');
    const Case cases[] = {
        {"header without end beyond the cap", longHeader, false},
        {"complete header beyond the cap", longHeader + "Content-Length: 95\r\n\r\n" + kAliveBody, false},
        {"body at the cap", withLength(1000, padded), true},
        {"body one beyond the cap", withLength(1001, padded + " "), false},
        {"length far beyond the cap", withLength(1u << 30, kAliveBody), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawReply reply = rawExchange(s.server.port(), c.bytes);
        EXPECT_TRUE(reply.closed);
        EXPECT_EQ(reply.bytes, c.answered ? kAliveAnswer : std::string());
    }
    EXPECT_EQ(log.count("readRequest header too long"), 2u);
    EXPECT_EQ(log.count("readRequest invalid Content-length specified"), 2u);
    EXPECT_EQ(rawExchange(s.server.port(), request(kAliveBody)).bytes, kAliveAnswer);
}

TEST(ServerConnection, DefaultCapsAreSixtyFourKibHeaderAndOneMibBody) {
    AliveServer s;
    std::string header = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\n";
    while (header.size() < 64 * 1024 + 10) header += "X-Filler: " + std::string(200, 'f') + "\r\n";
    RawReply reply = rawExchange(s.server.port(), header + "Content-Length: 95\r\n\r\n" + kAliveBody);
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, "");
    reply =
        rawExchange(s.server.port(),
                    "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: 1048577\r\n\r\n");
    EXPECT_TRUE(reply.closed);
    EXPECT_EQ(reply.bytes, "");
}

TEST(ServerConnection, RequestsFromBrowsersAndForeignHostsAreRefused) {
    struct Case {
        const char* name;
        std::string headers;
        bool served;
    };
    const std::string type = "Content-Type: text/xml\r\n";
    const std::string host = "Host: 127.0.0.1:9192\r\n";
    const Case cases[] = {
        {"plain", host + type, true},
        {"type with parameters", host + "Content-Type: text/xml; charset=utf-8\r\n", true},
        {"type in capitals", host + "Content-Type: TEXT/XML\r\n", true},
        {"localhost", "Host: localhost:9192\r\n" + type, true},
        {"localhost without port", "Host: LocalHost\r\n" + type, true},
        {"other loopback address", "Host: 127.1.2.3:80\r\n" + type, true},
        {"IPv6 loopback", "Host: [::1]:9192\r\n" + type, true},
        {"origin", host + type + "Origin: http://evil.example\r\n", false},
        {"empty origin", host + type + "Origin:\r\n", false},
        {"null origin", host + "Origin: null\r\n" + type, false},
        {"text/plain", host + "Content-Type: text/plain\r\n", false},
        {"form", host + "Content-Type: application/x-www-form-urlencoded\r\n", false},
        {"no type", host, false},
        {"foreign host", "Host: evil.example:9192\r\n" + type, false},
        {"rebinding name", "Host: 127.0.0.1.evil.example\r\n" + type, false},
        {"public address", "Host: 10.0.0.1:9192\r\n" + type, false},
        {"bad port", "Host: 127.0.0.1:80x\r\n" + type, false},
        {"five numbers", "Host: 127.0.0.1.1\r\n" + type, false},
        {"no host", type, false},
    };
    LogCapture log;
    AliveServer s;
    int served = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawReply reply = rawExchange(s.server.port(), "POST /rpc HTTP/1.1\r\n" + c.headers + "Content-length: " +
                                                          std::to_string(kAliveBody.size()) + "\r\n\r\n" + kAliveBody);
        EXPECT_TRUE(reply.closed);
        if (c.served) {
            ++served;
            EXPECT_EQ(reply.bytes, kAliveAnswer);
        } else {
            EXPECT_EQ(reply.bytes, xmlrpc::ServerConnection::kForbidden);
        }
    }
    EXPECT_EQ(s.alive.calls.load(), served);
    EXPECT_TRUE(log.contains("readRequest request refused, Origin: http://evil.example"));
    EXPECT_TRUE(log.contains("readRequest request refused, Host: evil.example:9192"));
}

// A method that holds its callers until released.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    bool open = false;
    Value pass() {
        std::unique_lock<std::mutex> hold(mutex);
        ++inside;
        changed.notify_all();
        changed.wait(hold, [&] { return open; });
        return Value(true);
    }
    bool waitInside(int n) {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::milliseconds(kGenerousMs), [&] { return inside >= n; });
    }
    void release() {
        std::lock_guard<std::mutex> hold(mutex);
        open = true;
        changed.notify_all();
    }
};

TEST(ServerConnection, ConnectionsBeyondTheCapAreClosedAtOnce) {
    LogCapture log;
    Gate gate;
    FunctionMethod wait("wait", [&](const Value&) { return gate.pass(); });
    ServerLimits limits;
    limits.maxConnections = 2;
    RunningServer server({&wait}, limits);

    const std::string call = request(callBody("wait"));
    RawConnection first(server.port());
    RawConnection second(server.port());
    ASSERT_TRUE(first.send(call));
    ASSERT_TRUE(second.send(call));
    ASSERT_TRUE(gate.waitInside(2));

    RawReply refused = rawExchange(server.port(), call);
    EXPECT_TRUE(refused.closed);
    EXPECT_EQ(refused.bytes, "");
    EXPECT_TRUE(log.contains("too many connections"));

    gate.release();
    std::string a;
    std::string b;
    EXPECT_TRUE(first.readToEnd(a));
    EXPECT_TRUE(second.readToEnd(b));
    EXPECT_NE(a.find("<boolean>1</boolean>"), std::string::npos);
    EXPECT_NE(b.find("<boolean>1</boolean>"), std::string::npos);
    // Room again once the two are reaped.
    EXPECT_TRUE(
        eventually([&] { return rawExchange(server.port(), call).bytes.find("<boolean>1") != std::string::npos; }));
    EXPECT_EQ(wait.calls.load(), 3);
}

// Connections held by the server, counted between two passes.
uint32_t heldConnections(RunningServer& server) {
    uint32_t held = 0;
    server.paused([&](xmlrpc::Server& s) {
        s.work(0);
        held = s.connectionCount();
    });
    return held;
}

TEST(ServerConnection, AtTheCapTheConnectionWaitingLongestForItsRequestMakesRoom) {
    Gate gate;
    FunctionMethod wait("wait", [&](const Value&) { return gate.pass(); });
    FunctionMethod alive("AliveKorvelConnect", [](const Value&) { return Value(true); });
    ServerLimits limits;
    limits.maxConnections = 3;
    RunningServer server({&wait, &alive}, limits);

    // One whose method runs, then two that never complete their request,
    // the older one first.
    RawConnection busy(server.port());
    ASSERT_TRUE(busy.send(request(callBody("wait"))));
    ASSERT_TRUE(gate.waitInside(1));
    RawConnection older(server.port());
    ASSERT_TRUE(older.send("POST /rpc HTTP/1.1\r\n"));
    ASSERT_TRUE(eventually([&] { return heldConnections(server) == 2; }));
    RawConnection younger(server.port());
    ASSERT_TRUE(younger.send("POST /rpc HTTP/1.1\r\n"));
    ASSERT_TRUE(eventually([&] { return heldConnections(server) == 3; }));

    // Each new caller is served in place of the one that waited longest.
    EXPECT_EQ(rawExchange(server.port(), request(kAliveBody)).bytes, kAliveAnswer);
    EXPECT_TRUE(older.closedByPeer());
    EXPECT_TRUE(younger.stillOpen());
    RawConnection youngest(server.port());
    ASSERT_TRUE(youngest.send("POST /rpc HTTP/1.1\r\n"));
    ASSERT_TRUE(eventually([&] { return heldConnections(server) == 3; }));
    EXPECT_EQ(rawExchange(server.port(), request(kAliveBody)).bytes, kAliveAnswer);
    EXPECT_TRUE(younger.closedByPeer());
    EXPECT_TRUE(youngest.stillOpen());

    // The connection whose method runs is never the one closed.
    gate.release();
    std::string answer;
    EXPECT_TRUE(busy.readToEnd(answer));
    EXPECT_NE(answer.find("<boolean>1</boolean>"), std::string::npos) << answer;
}

TEST(ServerConnection, OnlyConnectionsStillServedCountAgainstTheCap) {
    FunctionMethod alive("AliveKorvelConnect", [](const Value&) { return Value(true); });
    xmlrpc::Server server;
    server.addMethod(&alive);
    ServerLimits limits;
    limits.maxConnections = 1;
    server.setLimits(limits);
    server.listen(String("127.0.0.1:0"), IO::TCP, 8);
    const uint16_t port = static_cast<uint16_t>(server.localAddress().port().toInt());

    RawConnection first(port);
    ASSERT_TRUE(first.send(request(kAliveBody)));
    server.work(0);
    std::string answer;
    ASSERT_TRUE(first.readToEnd(answer));
    EXPECT_EQ(answer, kAliveAnswer);
    // Answered but not reaped yet: it is held, no longer served.
    ASSERT_TRUE(eventually([&] { return server.servedCount() == 0; }));
    EXPECT_EQ(server.connectionCount(), 1u);

    RawConnection second(port);
    ASSERT_TRUE(second.send(request(kAliveBody)));
    server.work(0);
    answer.clear();
    ASSERT_TRUE(second.readToEnd(answer));
    EXPECT_EQ(answer, kAliveAnswer);
}

TEST(ServerConnection, AMethodSlowerThanTheRequestDeadlineKeepsItsAnswer) {
    LogCapture log;
    FunctionMethod slow("slow", [](const Value&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        return Value(String("done"));
    });
    ServerLimits limits;
    limits.requestDeadlineMs = 500;
    RunningServer server({&slow}, limits);
    const RawReply reply = rawExchange(server.port(), request(callBody("slow")));
    EXPECT_TRUE(reply.closed);
    EXPECT_NE(bodyOf(reply.bytes).find("<value>done</value>"), std::string::npos) << reply.bytes;
    EXPECT_FALSE(log.contains("request deadline passed"));
}

TEST(ServerConnection, DestroyingTheServerEndsWaitingConnections) {
    ServerLimits limits;
    limits.ioTimeoutMs = 120000;  // only the shutdown can end these waits in time
    limits.requestDeadlineMs = 240000;
    AliveServer s(limits);
    std::vector<std::unique_ptr<RawConnection>> silent;
    for (int i = 0; i < 8; ++i) silent.push_back(std::make_unique<RawConnection>(s.server.port()));
    // One more with half a request, so that one thread waits in a read.
    RawConnection partial(s.server.port());
    partial.send("POST /rpc HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_TRUE(eventually([&] {
        uint32_t held = 0;
        s.server.paused([&](xmlrpc::Server& server) {
            server.work(0);
            held = server.connectionCount();
        });
        return held == 9;
    }));
    s.server.stop();
    for (auto& connection : silent) {
        std::string received;
        EXPECT_TRUE(connection->readToEnd(received, 5000));
        EXPECT_EQ(received, "");
    }
    std::string received;
    EXPECT_TRUE(partial.readToEnd(received, 5000));
}

TEST(ServerConnection, ManyClientsAtOnce) {
    FunctionMethod echo("echo", [](const Value& params) { return params[0]; });
    RunningServer server({&echo});
    std::vector<std::thread> clients;
    std::atomic<int> good{0};
    for (int t = 0; t < 16; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                const std::string text = "c" + std::to_string(t) + "-" + std::to_string(i);
                RawReply reply =
                    rawExchange(server.port(), request(callBody("echo", "<param><value>" + text + "</value></param>")));
                if (reply.bytes.find("\t<value>" + text + "</value>\r\n") != std::string::npos) good.fetch_add(1);
            }
        });
    }
    for (std::thread& c : clients) c.join();
    EXPECT_EQ(good.load(), 160);
    EXPECT_EQ(echo.calls.load(), 160);
}

}  // namespace
}  // namespace p2ptoolkit::test
