// Helpers shared by the datagram transport tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/eventually.h"
#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/net/io.h"

namespace p2ptoolkit::test {

constexpr int kGenerous = 20000;  // ms: never reached when things work

inline String text(const std::string& s) { return String::copy(s.data(), static_cast<uint32_t>(s.size())); }

// n bytes that differ from their neighbours, so that a shifted or cut copy
// shows.
inline std::string pattern(size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed + i / 251) & 0xFF);
    return s;
}

// The transport of `protocol` (named `name`) has a creator for each role,
// which makes an unopened IO of the given class.
inline void expectCreatorsForBothRoles(int protocol, const char* name, const char* serverClass,
                                       const char* clientClass) {
    struct Case {
        int role;
        const char* className;
    } cases[] = {{IO::Server, serverClass}, {IO::Client, clientClass}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        std::unique_ptr<IO> io(IO::create(c.role, protocol));
        ASSERT_NE(io, nullptr);
        EXPECT_STREQ(io->className(), c.className);
        EXPECT_EQ(io->protocol(), protocol);
        EXPECT_EQ(io->protocolName(), name);
        EXPECT_FALSE(io->isOpen());
    }
}

// One read of at most `max` bytes, as text.
inline std::string readSome(IO& io, unsigned max) {
    std::string buffer(max, '\0');
    int n = io.read(buffer.data(), max, noMutex);
    EXPECT_GE(n, 0);
    buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buffer;
}

// Calls `step` until `done` holds, for at most kGenerous ms; whether it held.
inline bool drive(const std::function<void()>& step, const std::function<bool()>& done) {
    return eventually(done, std::chrono::milliseconds(kGenerous), [&] {
        step();
        return true;
    });
}

}  // namespace p2ptoolkit::test
