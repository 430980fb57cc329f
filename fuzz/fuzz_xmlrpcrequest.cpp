// One request to the XML-RPC server's connection, from random bytes served in
// random chunks: whatever comes, the connection answers, refuses or gives up
// within its bounds, and never reads past what it was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/net/scriptedio.h"
#include "toolkit/libs/xmlrpc/server.h"
#include "toolkit/libs/xmlrpc/serverconnection.h"

using namespace p2ptoolkit;

namespace {

class Echo : public xmlrpc::ServerMethod {
public:
    Echo() : ServerMethod(String("echo")) {}
    xmlrpc::Value execute(const xmlrpc::Value& params) override { return params; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    const std::vector<unsigned> chunks{1u + data[0] % 64u, 1u + data[1]};
    std::string script(reinterpret_cast<const char*>(data + 2), size - 2);
    static Echo echo;
    static xmlrpc::Server* server = [] {
        auto* s = new xmlrpc::Server;
        s->addMethod(&echo);
        xmlrpc::ServerLimits limits;
        limits.maxHeader = 4096;
        limits.maxBody = 16384;
        s->setLimits(limits);
        return s;
    }();
    gc::Ptr<test::ReadyScriptedIO> io(new test::ReadyScriptedIO(script, chunks));
    xmlrpc::ServerConnection connection(server, io.get());
    try {
        connection.readRequest();
    } catch (const Exception&) {
    }
    return 0;
}
