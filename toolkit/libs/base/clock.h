// Wall-clock and monotonic time.
#pragma once

#include <cstdint>

namespace p2ptoolkit {

// Milliseconds since 1970-01-01 00:00 UTC.
int64_t currentTimeMs() noexcept;
// Microseconds since 1970, at millisecond resolution (always a multiple of 1000).
int64_t currentTimeUs() noexcept;
// Milliseconds of a clock that never jumps: for elapsed times and time-outs.
int64_t monotonicMs() noexcept;

}  // namespace p2ptoolkit
