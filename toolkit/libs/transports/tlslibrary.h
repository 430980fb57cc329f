// tls::Library: the process-wide set-up of OpenSSL, one static object at its
// place in the toolkit's list of statics. OpenSSL 3 locks and cleans up by
// itself, so the set-up loads the error texts and makes sure the random
// generator is seeded; no TLS object may be used after the object is gone.
#pragma once

#include <cstdint>

namespace p2ptoolkit::tls {

class Library {
public:
    Library() noexcept;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Whether the process-wide set-up has run and not yet ended.
    static bool isReady() noexcept;

    // While status() answers 0, and at most 2000 times, hands seed() 12
    // bytes: the low 32 bits of the microsecond clock, of the millisecond
    // clock and of the buffer's own address. Returns the number of seeds.
    using StatusFunction = int (*)();
    using SeedFunction = void (*)(const void* buffer, int length);
    static uint32_t seedRandom(StatusFunction status, SeedFunction seed) noexcept;
};

}  // namespace p2ptoolkit::tls
