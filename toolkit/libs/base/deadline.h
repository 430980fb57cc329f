// Time-outs and deadlines on the monotonic clock (monotonicMs): what is left
// of them, and the form the waiting calls take them in.
#pragma once

#include <climits>
#include <cstdint>

#include "toolkit/libs/base/semaphore.h"

namespace p2ptoolkit {

// A time-out (kInfinite: none) as the int that select and the socket
// time-outs take: -1 for none, at most INT_MAX.
constexpr int intTimeoutMs(uint32_t ms) noexcept {
    if (ms == kInfinite) return -1;
    return ms > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

// What is left of a time-out of `timeoutMs` once `elapsedMs` have passed: 0
// once they reach it; kInfinite (none) stays kInfinite.
constexpr uint32_t timeoutLeft(uint32_t timeoutMs, uint32_t elapsedMs) noexcept {
    if (timeoutMs == kInfinite) return kInfinite;
    return elapsedMs < timeoutMs ? timeoutMs - elapsedMs : 0;
}

// The monotonicMs time `ms` milliseconds from now; 0 (none) for kInfinite.
int64_t deadlineAfter(uint32_t ms) noexcept;

// Milliseconds left before `deadline` (a monotonicMs time; 0 for none, which
// leaves `cap`), at most `cap`; 0 when it has come.
uint32_t timeLeftAtMost(int64_t deadline, uint32_t cap) noexcept;

// Takes the time since `start` (a monotonicMs time) off the budget
// `remaining`; false, leaving `remaining` as it was, when the budget is used up
// or the clock went back.
bool spendTimeSince(int64_t start, uint32_t& remaining) noexcept;

}  // namespace p2ptoolkit
