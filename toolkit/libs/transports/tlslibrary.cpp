#include "toolkit/libs/transports/tlslibrary.h"

#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/statics.h"

namespace p2ptoolkit::tls {

// Referenced by the TLS IO layer, so that every program using it links the set-up.
extern const int p2pTlsLibraryLinked;
constinit const int p2pTlsLibraryLinked = 1;

namespace {

constinit std::atomic<bool> g_ready{false};

void seedFromOpenSsl(const void* buffer, int length) { RAND_seed(buffer, length); }

}  // namespace

Library::Library() noexcept {
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    seedRandom(&RAND_status, &seedFromOpenSsl);
    g_ready.store(true);
}

Library::~Library() { g_ready.store(false); }

bool Library::isReady() noexcept { return g_ready.load(); }

uint32_t Library::seedRandom(StatusFunction status, SeedFunction seed) noexcept {
    uint32_t seeds = 0;
    while (seeds < 2000 && status() == 0) {
        unsigned char buffer[12];
        const uint32_t us = static_cast<uint32_t>(currentTimeUs());
        const uint32_t ms = static_cast<uint32_t>(currentTimeMs());
        const uint32_t self = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
        std::memcpy(buffer, &us, 4);
        std::memcpy(buffer + 4, &ms, 4);
        std::memcpy(buffer + 8, &self, 4);
        seed(buffer, sizeof buffer);
        ++seeds;
    }
    return seeds;
}

namespace {

Library* g_library = nullptr;
void buildLibrary() { g_library = new Library; }
void destroyLibrary() {
    delete g_library;
    g_library = nullptr;
}

}  // namespace

P2P_STATIC(tlsLibrary, &buildLibrary, &destroyLibrary);

}  // namespace p2ptoolkit::tls
