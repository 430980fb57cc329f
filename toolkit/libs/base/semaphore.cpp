#include "toolkit/libs/base/semaphore.h"

#include <cerrno>
#include <ctime>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace p2ptoolkit {

namespace {
// The thread sanitizer sees sem_post but not sem_clockwait: tell it that a
// successful wait synchronises with the posts before it.
inline void acquired([[maybe_unused]] sem_t* sem) noexcept {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(sem);
#endif
}

timespec deadlineAfter(uint32_t ms) noexcept {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    t.tv_sec += static_cast<time_t>(ms / 1000);
    t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (t.tv_nsec >= 1000000000L) {
        t.tv_nsec -= 1000000000L;
        ++t.tv_sec;
    }
    return t;
}
}  // namespace

Semaphore::Semaphore() noexcept { sem_init(&m_sem, 0, 0); }

Semaphore::~Semaphore() { sem_destroy(&m_sem); }

bool Semaphore::waitUnlocked(uint32_t ms) noexcept {
    if (ms == kInfinite) {
        for (;;) {
            if (sem_wait(&m_sem) == 0) return true;
            if (errno != EINTR) return false;
        }
    }
    // An absolute deadline: a wait interrupted by a signal resumes with the time left.
    const timespec deadline = deadlineAfter(ms);
    for (;;) {
        if (sem_clockwait(&m_sem, CLOCK_MONOTONIC, &deadline) == 0) {
            acquired(&m_sem);
            return true;
        }
        if (errno != EINTR) return false;  // ETIMEDOUT, or a failure: not a wake
    }
}

bool Semaphore::wait(uint32_t ms, IMutex& held) noexcept {
    held.unlock();
    bool woken = waitUnlocked(ms);
    held.lock();
    return woken;
}

bool Semaphore::tryWait() noexcept {
    for (;;) {
        if (sem_trywait(&m_sem) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void Semaphore::post(uint32_t count) noexcept {
    for (uint32_t i = 0; i < count; ++i) sem_post(&m_sem);
}

}  // namespace p2ptoolkit
