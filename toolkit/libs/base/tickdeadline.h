// p2ptoolkit::TickDeadline: a time-out counted on the shared coarse clock
// (CosmicTick), compared by differences so that the 32-bit clock may wrap.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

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
    bool reached() const { return m_timeout != kInfinite && elapsed() >= m_timeout; }
    // More than the time-out has elapsed (elapsed > time-out): a loop that
    // checks this gets one more round at the limit itself.
    bool exceeded() const { return m_timeout != kInfinite && elapsed() > m_timeout; }
    // The time left for one wait, but at least `floorMs`; -1 without a limit.
    int wait(uint32_t floorMs) const {
        if (m_timeout == kInfinite) return -1;
        const uint32_t spent = elapsed();
        const uint32_t left = spent < m_timeout ? m_timeout - spent : 0;
        return static_cast<int>(std::min<uint32_t>(std::max(left, floorMs), static_cast<uint32_t>(INT_MAX)));
    }

private:
    const gc::Ptr<CosmicTick>& m_tick;
    uint32_t m_start;
    uint32_t m_timeout;
};

}  // namespace p2ptoolkit
