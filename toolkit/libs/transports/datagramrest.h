// p2ptoolkit::takeRest: reading the unread rest of a datagram. A read takes
// bytes from the front of the rest and leaves the remainder for the next
// reads, so that one read never mixes the bytes of two datagrams.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memory.h"

namespace p2ptoolkit {

// Copies up to `length` bytes from the front of `rest` into `buffer` and
// drops them from `rest`; the number of bytes copied (0 when `rest` is empty).
uint32_t takeRest(Memory& rest, void* buffer, uint32_t length);
// Up to `max` bytes from the front of `rest`, dropped from it; an empty
// Memory when there are none.
Memory takeRest(Memory& rest, uint32_t max);

}  // namespace p2ptoolkit
