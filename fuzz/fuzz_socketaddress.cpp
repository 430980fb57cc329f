// SocketAddress parsing on arbitrary bytes (no NUL at the end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "toolkit/libs/net/socketaddress.h"

using p2ptoolkit::SocketAddress;
using p2ptoolkit::String;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    // A copy of exactly `size` bytes, so that reading one past the end is caught.
    char* bytes = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) __builtin_memcpy(bytes, data, size);
    {
        String text(bytes, static_cast<uint32_t>(size));
        SocketAddress address(text);
        int kind = address.kind();
        if (kind < 0 || kind > 5) std::abort();
        if (kind == SocketAddress::Invalid &&
            (!address.host().isEmpty() || !address.port().isEmpty() || !address.extra().isEmpty()))
            std::abort();
        if (kind != SocketAddress::Invalid && address.port().isEmpty()) std::abort();
        String printed = address.toString();
        (void)(address == address);
        (void)(address == SocketAddress(printed));

        String host;
        uint32_t end = 0;
        int hostKind = SocketAddress::parseHost(text, host, end);
        if (end != String::npos && end > text.length()) std::abort();
        (void)hostKind;
        SocketAddress pair(text, String("80"));
        (void)pair.toString();
    }
    std::free(bytes);
    return 0;
}
