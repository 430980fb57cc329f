// The client: the request it writes, what it makes of each kind of answer,
// and a round trip through our own server.
#include "toolkit/libs/xmlrpc/client.h"

#include <gtest/gtest.h>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/xmlrpc/rpcfixture.h"

namespace p2ptoolkit::test {
namespace {

using xmlrpc::Client;
using xmlrpc::Value;

std::string http200(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}

TEST(Client, HostAndPathDefaults) {
    Client bare(String("127.0.0.1"), String(""), IO::TCP);
    EXPECT_EQ(bare.host(), "127.0.0.1:80");
    EXPECT_EQ(bare.path(), "/rpc");
    EXPECT_NE(bare.buildHttpHeader(0).toStdString().find("\r\nHost: 127.0.0.1:80\r\n"), std::string::npos);
    Client full(String("localhost:9193"), String("/other"), IO::TCP);
    EXPECT_EQ(full.host(), "localhost:9193");
    EXPECT_EQ(full.path(), "/other");
}

TEST(Client, WritesTheRequestByteForByte) {
    Client client(String("127.0.0.1:9192"), String("/rpc"), IO::TCP);
    const String body = client.buildRequest(String("AliveKorvelConnect"), Value(), String());
    EXPECT_EQ(body.toStdString(), callBody("AliveKorvelConnect"));
    EXPECT_EQ(body.length(), 95u);
    const String header = client.buildHttpHeader(body.length());
    EXPECT_EQ(header.length(), 117u);
    EXPECT_EQ(header.toStdString() + body.toStdString(), request(callBody("AliveKorvelConnect")));

    Value params;
    params.set(0, Value(String("S")));
    params.set(1, Value(true));
    EXPECT_EQ(client.buildRequest(String("NotifySslStatus"), params, String()).toStdString(),
              "<?xml version=\"1.0\"?>\r\n<methodCall><methodName>NotifySslStatus</methodName>\r\n"
              "<params><param><value>S</value></param><param><value><boolean>1</boolean></value></param></params>"
              "</methodCall>\r\n");
    EXPECT_EQ(client.buildRequest(String("m"), Value(5), String("UTF-8")).toStdString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<methodCall><methodName>m</methodName>\r\n"
              "<params><param><value><i4>5</i4></value></param></params></methodCall>\r\n");
}

TEST(Client, SendsOneRequestAndClosesHard) {
    ScriptedHttpServer peer(
        http200("<?xml version=\"1.0\"?><methodResponse><params><param>"
                "<value><i4>42</i4></value></param></params></methodResponse>"));
    Client client(String::copy(peer.host()), String(), IO::TCP);
    Value result;
    client.execute(result, kGenerousMs, String("AliveKorvelConnect"), Value());
    EXPECT_EQ(result.asInteger(), 42);
    EXPECT_TRUE(eventually([&] { return peer.served() == 1; }));
    EXPECT_EQ(peer.lastRequest(), request(callBody("AliveKorvelConnect"), peer.host()));
    EXPECT_TRUE(peer.lastCloseWasReset());
}

TEST(Client, UnreachableOrSilentServersGiveFaultTwo) {
    Value result;
    {
        LogCapture log;
        // A port nobody listens on.
        int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(probe);
        Client client(String::copy("127.0.0.1:" + std::to_string(ntohs(address.sin_port))), String(), IO::TCP);
        client.execute(result, kGenerousMs, String("Alive"), Value());
        EXPECT_EQ(result.asString(), "2: network timeout");
        EXPECT_TRUE(log.contains("TRACE Client.execute bad xmlrpc call to 'Alive' e="));
    }
    {
        LogCapture log;
        ScriptedHttpServer peer("", ScriptedHttpServer::Mode::Silent);
        Client client(String::copy(peer.host()), String(), IO::TCP);
        client.execute(result, 300, String("Alive"), Value());
        EXPECT_EQ(result.asString(), "2: network timeout");
        EXPECT_FALSE(log.contains("bad xmlrpc call"));
    }
    {
        LogCapture log;
        ScriptedHttpServer peer("", ScriptedHttpServer::Mode::CloseAtOnce);
        Client client(String::copy(peer.host()), String(), IO::TCP);
        client.execute(result, kGenerousMs, String("Alive"), Value());
        EXPECT_EQ(result.asString(), "2: network timeout");
        EXPECT_TRUE(log.contains("TRACE Client.execute bad xmlrpc call to 'Alive'"));
    }
}

TEST(Client, ATricklingServerCannotHoldACallPastItsTimeLimit) {
    // Each byte comes well within the limit, the whole answer far beyond it.
    const std::string body =
        "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>\r\n\t"
        "<value><boolean>1</boolean></value>\r\n</param></params></methodResponse>\r\n";
    ScriptedHttpServer peer("HTTP/1.1 200 OK\r\nContent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                            ScriptedHttpServer::Mode::Trickle);
    Client client(String::copy(peer.host()), String(), IO::TCP);
    Value result;
    client.execute(result, 500, String("AliveKorvelConnect"), Value());
    EXPECT_EQ(result.asString(), "2: network timeout");
    EXPECT_TRUE(eventually([&] { return peer.served() == 1; }));
    EXPECT_TRUE(peer.clientLeftEarly());
}

TEST(Client, AnswersItCannotReadAreFaultFour) {
    struct Case {
        const char* name;
        std::string response;
        const char* logged;
    };
    const std::string head = "<?xml version=\"1.0\"?><methodResponse>";
    const Case cases[] = {
        {"no length", "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + head + "</methodResponse>",
         "readResponse Invalid Content-length specified: 127.0.0.1:"},
        {"length not numeric", "HTTP/1.1 200 OK\r\nContent-Length: many\r\n\r\n",
         "readResponse Invalid Content-length specified: "},
        {"length beyond 16 MiB", "HTTP/1.1 200 OK\r\nContent-Length: 16777217\r\n\r\n",
         "readResponse Invalid Content-length specified: "},
        {"no methodResponse", http200("<html>busy</html>"),
         "readResponse Invalid response - no methodResponse. Response: <html>busy</html>: 127.0.0.1:"},
        {"neither params nor fault", http200(head + "<nothing/></methodResponse>"),
         "readResponse Invalid response - no param or fault tag. Response: "},
        {"params without param", http200(head + "<params></params></methodResponse>"), "no param or fault tag"},
        {"fault that is no struct", http200(head + "<fault><value><i4>3</i4></value></fault></methodResponse>"),
         "readResponse Invalid response value. Response: "},
        {"fault struct without its members",
         http200(head + "<fault><value><struct></struct></value></fault></methodResponse>"),
         "readResponse Invalid response value. Response: "},
        {"fault code of the wrong kind",
         http200(head + "<fault><value><struct><member><name>faultCode</name><value><boolean>1</boolean></value>"
                        "</member><member><name>faultString</name><value>x</value></member></struct></value>"
                        "</fault></methodResponse>"),
         "readResponse Invalid response value. Response: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScriptedHttpServer peer(c.response);
        Client client(String::copy(peer.host()), String(), IO::TCP);
        Value result;
        client.execute(result, kGenerousMs, String("m"), Value());
        EXPECT_EQ(result.asString(), "4: bad configuration");
        EXPECT_TRUE(log.contains(c.logged));
    }
}

TEST(Client, DecodedAnswers) {
    const std::string head = "<?xml version='1.0'?>\n<methodResponse>\n";
    struct Case {
        const char* name;
        std::string body;
        std::function<void(const Value&)> check;
    };
    const Case cases[] = {
        {"a fault",
         head + "<fault>\n<value><struct>\n<member>\n<name>faultCode</name>\n<value><int>8</int></value>\n"
                "</member>\n<member>\n<name>faultString</name>\n<value><string>gateway not connected"
                "</string></value>\n</member>\n</struct></value>\n</fault>\n</methodResponse>\n",
         [](const Value& v) {
             EXPECT_TRUE(v.isFault());
             EXPECT_EQ(v.asString(), "8: gateway not connected");
         }},
        {"a value that does not decode",
         head + "<params>\n<param>\n<value><nil/></value>\n</param>\n</params>\n"
                "</methodResponse>\n",
         [](const Value& v) {
             EXPECT_FALSE(v.isValid());
             EXPECT_FALSE(v.isFault());
         }},
        {"an empty success", "<methodResponse><params><param>\r\n\t\r\n</param></params></methodResponse>",
         [](const Value& v) { EXPECT_FALSE(v.isValid()); }},
        {"a string", head + "<params>\n<param>\n<value><string>a&lt;b</string></value>\n</param>\n</params>\n",
         [](const Value& v) { EXPECT_EQ(v.asString(), "a<b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer peer(http200(c.body));
        Client client(String::copy(peer.host()), String(), IO::TCP);
        Value result;
        client.execute(result, kGenerousMs, String("m"), Value());
        c.check(result);
    }
}

TEST(Client, RoundTripThroughOurServer) {
    FunctionMethod echo("echo", [](const Value& params) { return params; });
    FunctionMethod fail("fail", [](const Value&) { return Value(7, String("no gateway")); });
    FunctionMethod nothing("nothing", [](const Value&) { return Value(); });
    RunningServer server({&echo, &fail, &nothing});
    Client client(String::copy(server.host()), String(), IO::TCP);

    Value params;
    params.set(0, Value(-12));
    params.set(1, Value(String("<&>\"'")));
    params.set(2, Value(false));
    Value inner;
    inner.set(String("b"), Value(2));
    inner.set(String("aa"), Value(true));
    params.set(3, inner);
    Value result;
    client.execute(result, kGenerousMs, String("echo"), params);
    ASSERT_EQ(result.type(), 6);
    EXPECT_FALSE(result != params);

    client.execute(result, kGenerousMs, String("fail"), Value());
    EXPECT_EQ(result.asString(), "7: no gateway");
    client.execute(result, kGenerousMs, String("nothing"), Value());
    EXPECT_FALSE(result.isValid());
    EXPECT_FALSE(result.isFault());
    client.execute(result, kGenerousMs, String("missing"), Value());
    EXPECT_EQ(result.asString(), "1: unknown method name");
}

}  // namespace
}  // namespace p2ptoolkit::test
