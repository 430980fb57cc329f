#include "toolkit/libs/base/deadline.h"

#include "toolkit/libs/base/clock.h"

namespace p2ptoolkit {

int64_t deadlineAfter(uint32_t ms) noexcept { return ms == kInfinite ? 0 : monotonicMs() + ms; }

uint32_t timeLeftAtMost(int64_t deadline, uint32_t cap) noexcept {
    if (deadline == 0) return cap;
    const int64_t left = deadline - monotonicMs();
    if (left <= 0) return 0;
    return left < static_cast<int64_t>(cap) ? static_cast<uint32_t>(left) : cap;
}

bool spendTimeSince(int64_t start, uint32_t& remaining) noexcept {
    const int64_t elapsed = monotonicMs() - start;
    if (elapsed < 0 || elapsed >= int64_t(remaining)) return false;
    remaining -= static_cast<uint32_t>(elapsed);
    return true;
}

}  // namespace p2ptoolkit
