#include "toolkit/libs/base/condition.h"

#include <sched.h>

namespace p2ptoolkit {

struct Condition::Record {
    CriticalSection guard;
    Semaphore semaphore;
    uint32_t waiters = 0;
    uint32_t pendingWakes = 0;
    uint32_t generation = 0;
};

void Condition::create() {
    if (!m_record) m_record = new Record;
}

void Condition::destroy() noexcept {
    delete m_record;
    m_record = nullptr;
}

bool Condition::wait(uint32_t ms, IMutex& outer) noexcept {
    Record& r = *m_record;
    uint32_t generation;
    r.guard.lock();
    ++r.waiters;
    generation = r.generation;
    r.guard.unlock();

    outer.unlock();
    bool result;
    for (;;) {
        const bool took = r.semaphore.wait(ms, noMutex);
        r.guard.lock();
        if (r.pendingWakes > 0 && r.generation != generation) {
            // A notify made since this wait began.
            --r.pendingWakes;
            --r.waiters;
            result = true;
            r.guard.unlock();
            break;
        }
        if (r.pendingWakes > 0) {
            // The wake belongs to a thread that waited before this one: hand
            // it back (only when this thread took it) and wait again.
            r.guard.unlock();
            if (took) {
                r.semaphore.post();
                sched_yield();
            }
            continue;
        }
        if (!took) {
            // Timed out (or failed) with no wake pending.
            --r.waiters;
            result = false;
            r.guard.unlock();
            break;
        }
        // A count left over by a waiter that timed out as its wake came: absorb it.
        r.guard.unlock();
    }
    outer.lock();
    return result;
}

void Condition::notifyOne() noexcept {
    Record& r = *m_record;
    r.guard.lock();
    if (r.waiters > r.pendingWakes) {
        ++r.pendingWakes;
        ++r.generation;
        r.semaphore.post();
    }
    r.guard.unlock();
}

void Condition::notifyAll() noexcept {
    Record& r = *m_record;
    r.guard.lock();
    if (r.waiters > r.pendingWakes) {
        r.semaphore.post(r.waiters - r.pendingWakes);
        r.pendingWakes = r.waiters;
        ++r.generation;
    }
    r.guard.unlock();
}

bool CountedCondition::waitFor(uint32_t ms, IMutex& containerLock, IMutex& callerLock) noexcept {
    ++m_waiting;
    callerLock.unlock();
    bool result = m_condition.wait(ms, containerLock);
    --m_waiting;
    if (&callerLock != &noMutex) {
        // Retake the locks in the order the caller took them (caller's lock
        // first): taking the caller's lock while holding the container lock
        // would deadlock with a thread that holds the caller's lock and is
        // waiting for the container.
        containerLock.unlock();
        callerLock.lock();
        containerLock.lock();
    }
    return result;
}

void CountedCondition::notifyOne() noexcept {
    if (m_waiting != 0) m_condition.notifyOne();
}

void CountedCondition::notifyAll() noexcept {
    if (m_waiting != 0) m_condition.notifyAll();
}

}  // namespace p2ptoolkit
