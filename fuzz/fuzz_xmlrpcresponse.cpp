// The XML-RPC client's reading of an answer, from random bytes served in
// random chunks: the result is a value or a fault, never a crash or a read
// past what was given.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/net/scriptedio.h"
#include "toolkit/libs/xmlrpc/client.h"

using namespace p2ptoolkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 65536) return 0;
    const std::vector<unsigned> chunks{1u + data[0] % 64u, 1u + data[1]};
    test::ReadyScriptedIO io(std::string(reinterpret_cast<const char*>(data + 2), size - 2), chunks);
    xmlrpc::Client client(String("127.0.0.1:9192"), String(), IO::TCP);
    xmlrpc::Value result;
    try {
        client.readResponse(result, io);
    } catch (const Exception&) {
    }
    return 0;
}
