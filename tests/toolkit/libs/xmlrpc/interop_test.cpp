// Interoperability with another XML-RPC implementation: Python's standard
// xmlrpc.client calls our server, and our client calls Python's
// SimpleXMLRPCServer. Each Python side runs as a child process.
#include <gtest/gtest.h>

#include "tests/support/toolkit/libs/xmlrpc/rpcfixture.h"
#include "toolkit/libs/xmlrpc/client.h"

namespace p2ptoolkit::test {
namespace {

using xmlrpc::Client;
using xmlrpc::Value;

const char* const kPythonClient = R"(
import sys, xmlrpc.client
proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%s/rpc" % sys.argv[1])
print(proxy.add(2, 3))
print(repr(proxy.echo("a<b&c \u00e9")))
print(repr(proxy.echo([1, "x", True, 1.5, -2, {"k": [2]}])))
print(repr(proxy.echo({})))
try:
    proxy.nosuch()
except xmlrpc.client.Fault as fault:
    print(fault.faultCode, fault.faultString)
print(proxy.AliveKorvelConnect())
)";

const char* const kPythonServer = R"(
from xmlrpc.server import SimpleXMLRPCServer, SimpleXMLRPCRequestHandler
class Handler(SimpleXMLRPCRequestHandler):
    rpc_paths = ("/rpc",)
server = SimpleXMLRPCServer(("127.0.0.1", 0), requestHandler=Handler, logRequests=False)
server.register_function(lambda a, b: a + b, "add")
server.register_function(lambda *a: a[0] if len(a) == 1 else list(a), "echo")
def fail():
    raise ValueError("boom")
server.register_function(fail, "fail")
print(server.server_address[1], flush=True)
server.serve_forever()
)";

Value fromXml(const char* xml) {
    int position = 0;
    return Value(String(xml), position);
}

TEST(Interop, PythonClientCallsOurServer) {
    FunctionMethod add("add", [](const Value& p) { return Value(p[0].asInteger() + p[1].asInteger()); });
    FunctionMethod echo("echo", [](const Value& p) { return p[0]; });
    FunctionMethod alive("AliveKorvelConnect", [](const Value&) { return Value(true); });
    RunningServer server({&add, &echo, &alive});
    ChildProcess python({"python3", "-c", kPythonClient, std::to_string(server.port())});
    if (!python.started()) GTEST_SKIP() << "python3 is not available";
    const std::string output = python.readAll();
    EXPECT_EQ(python.wait(), 0);
    EXPECT_EQ(output,
              "5\n"
              "'a<b&c \u00e9'\n"
              "[1, 'x', True, 1.5, -2, {'k': [2]}]\n"
              "{}\n"
              "1 unknown method name\n"
              "True\n");
}

TEST(Interop, OurClientCallsPythonServer) {
    ChildProcess python({"python3", "-c", kPythonServer});
    if (!python.started()) GTEST_SKIP() << "python3 is not available";
    const std::string port = python.readLine();
    ASSERT_FALSE(port.empty());
    Client client(String::copy("127.0.0.1:" + port), String("/rpc"), IO::TCP);
    Value result;

    Value params;
    params.set(0, Value(2));
    params.set(1, Value(3));
    client.execute(result, kGenerousMs, String("add"), params);
    EXPECT_EQ(result.asInteger(), 5);

    Value list;
    list.set(0, Value(1));
    list.set(1, Value(String("a<b&c")));
    list.set(2, Value(true));
    list.set(3, fromXml("<value><double>1.5</double></value>"));
    list.set(4, fromXml("<value><struct><member><name>k</name><value><i4>-7</i4></value></member></struct></value>"));
    client.execute(result, kGenerousMs, String("echo"), list);
    ASSERT_EQ(result.type(), 6);
    EXPECT_FALSE(result != list);

    client.execute(result, kGenerousMs, String("echo"), Value());
    EXPECT_EQ(result.type(), 6);
    EXPECT_EQ(result.size(), 0);

    client.execute(result, kGenerousMs, String("fail"), Value());
    EXPECT_TRUE(result.isFault());
    EXPECT_EQ(result.asString().toStdString(), "1: <class 'ValueError'>:boom");

    client.execute(result, kGenerousMs, String("nosuch"), Value());
    EXPECT_EQ(result.asString().toStdString(), "1: <class 'Exception'>:method \"nosuch\" is not supported");

    // Another path is not served there: an HTML page, which is no answer.
    Client elsewhere(String::copy("127.0.0.1:" + port), String("/other"), IO::TCP);
    elsewhere.execute(result, kGenerousMs, String("add"), params);
    EXPECT_EQ(result.asString(), "4: bad configuration");
}

}  // namespace
}  // namespace p2ptoolkit::test
