#include "toolkit/libs/base/clock.h"

#include <ctime>

namespace p2ptoolkit {

namespace {
int64_t readMs(clockid_t id) noexcept {
    timespec ts{};
    clock_gettime(id, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

int64_t currentTimeMs() noexcept { return readMs(CLOCK_REALTIME); }
int64_t currentTimeUs() noexcept { return currentTimeMs() * 1000; }
int64_t monotonicMs() noexcept { return readMs(CLOCK_MONOTONIC); }

}  // namespace p2ptoolkit
