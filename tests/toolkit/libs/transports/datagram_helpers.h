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
