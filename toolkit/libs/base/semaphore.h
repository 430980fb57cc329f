// A counting semaphore (initial count 0) with timed waits that release the
// caller's lock while waiting.
#pragma once

#include <semaphore.h>

#include <cstdint>

#include "toolkit/libs/base/mutex.h"

namespace p2ptoolkit {

// A time-out in milliseconds that means "no limit".
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Semaphore {
public:
    Semaphore() noexcept;
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Releases `held`, waits up to `ms` milliseconds (kInfinite: no limit) for
    // the count to be above 0 and takes one, then locks `held` again. True
    // only when a count was taken; false on time-out or failure. A post made
    // between the release and the wait is kept by the count, so no wake is lost.
    bool wait(uint32_t ms, IMutex& held) noexcept;
    // Takes one count if there is one, without blocking.
    bool tryWait() noexcept;
    // Adds one to the count (`count` at once).
    void post(uint32_t count = 1) noexcept;

private:
    bool waitUnlocked(uint32_t ms) noexcept;

    sem_t m_sem;
};

}  // namespace p2ptoolkit
