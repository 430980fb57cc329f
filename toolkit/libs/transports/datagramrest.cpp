#include "toolkit/libs/transports/datagramrest.h"

#include <cstring>

namespace p2ptoolkit {

namespace {

// Drops the first n bytes of the rest.
void dropFront(Memory& rest, uint32_t n) {
    if (n == rest.size())
        rest.clear();
    else
        rest = rest.subFrom(n);
}

}  // namespace

uint32_t takeRest(Memory& rest, void* buffer, uint32_t length) {
    const uint32_t n = length < rest.size() ? length : rest.size();
    if (n > 0) std::memcpy(buffer, rest.data(), n);
    dropFront(rest, n);
    return n;
}

Memory takeRest(Memory& rest, uint32_t max) {
    const uint32_t n = max < rest.size() ? max : rest.size();
    if (n == 0) return Memory();
    Memory part = rest.slice(0, n);
    dropFront(rest, n);
    return part;
}

}  // namespace p2ptoolkit
