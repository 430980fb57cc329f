// p2ptoolkit::TickDeadline: a time-out counted on the shared coarse clock
// (CosmicTick), compared by differences so that the 32-bit clock may wrap.
//
// The other time-outs of the toolkit are absolute monotonicMs times
// (deadline.h), which callers hand on to the calls they make. The TLS
// transport instead reads the clock tick's shared word, so as not to ask the
// system for the time on every round of its loops; that word is only the low
// 32 bits of the same clock, at most about 100 ms old, so a time-out on it is
// its start and the time elapsed since. What is left of it, and how that is
// handed to a wait, is the same as for every other time-out (deadline.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/event.h"
#include "toolkit/libs/base/semaphore.h"

namespace p2ptoolkit {

// Starts when constructed; a time-out of kInfinite never runs out. Keeps a
// reference to the caller's tick pointer, which must outlive it.
class TickDeadline {
public:
    TickDeadline(const gc::Ptr<CosmicTick>& tick, uint32_t timeoutMs)
        : m_tick(tick), m_start(tick->clock()), m_timeout(timeoutMs) {}

    // Milliseconds since the start.
    uint32_t elapsed() const { return m_tick->clock() - m_start; }
    // The whole time-out has elapsed (elapsed >= time-out).
    bool reached() const { return timeoutLeft(m_timeout, elapsed()) == 0; }
    // More than the time-out has elapsed (elapsed > time-out): a loop that
    // checks this gets one more round at the limit itself.
    bool exceeded() const { return m_timeout != kInfinite && elapsed() > m_timeout; }
    // The time left for one wait, but at least `floorMs` (below kInfinite), as
    // intTimeoutMs gives it: -1 without a limit, at most INT_MAX.
    int wait(uint32_t floorMs) const { return intTimeoutMs(std::max(timeoutLeft(m_timeout, elapsed()), floorMs)); }

private:
    const gc::Ptr<CosmicTick>& m_tick;
    uint32_t m_start;
    uint32_t m_timeout;
};

}  // namespace p2ptoolkit
