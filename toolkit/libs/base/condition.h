// Condition variables built on a semaphore. A wait releases the caller's lock,
// waits for a notify or the time-out, and takes the lock back. A wait returns
// true only for a notify made after it began: there are no spurious wakes.
// A notify with nobody waiting is lost, so callers test their predicate under
// the lock before waiting.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/semaphore.h"

namespace p2ptoolkit {

class Condition {
public:
    Condition() { create(); }
    ~Condition() { destroy(); }
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    // Builds the shared record (done by the constructor; does nothing when it exists).
    void create();
    // Frees the record (done by the destructor). No thread may be waiting.
    void destroy() noexcept;

    // Releases `outer`, waits up to `ms` milliseconds (kInfinite: no limit) for
    // a notify and locks `outer` again. False on time-out.
    bool wait(uint32_t ms, IMutex& outer) noexcept;
    bool waitForever(IMutex& outer) noexcept { return wait(kInfinite, outer); }
    // Wakes one of the threads waiting now.
    void notifyOne() noexcept;
    // Wakes every thread waiting now.
    void notifyAll() noexcept;

private:
    struct Record;
    Record* m_record = nullptr;
};

// A Condition that counts the threads waiting through it, for queues guarded
// by their own (container) lock: notifies are made only when someone waits.
class CountedCondition {
public:
    // The container lock must be held, and the caller's lock too unless it is
    // `noMutex`; both are released while waiting and taken back in the order
    // caller's lock, then container lock. The guarded state may have changed
    // meanwhile: callers test their predicate again.
    bool wait(IMutex& containerLock, IMutex& callerLock) noexcept {
        return waitFor(kInfinite, containerLock, callerLock);
    }
    bool waitFor(uint32_t ms, IMutex& containerLock, IMutex& callerLock) noexcept;
    // Under the container lock.
    void notifyOne() noexcept;
    void notifyAll() noexcept;
    // Threads waiting now (read under the container lock).
    uint32_t waiting() const noexcept { return m_waiting; }

private:
    Condition m_condition;
    uint32_t m_waiting = 0;
};

}  // namespace p2ptoolkit
