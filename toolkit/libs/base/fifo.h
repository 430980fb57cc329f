// A bounded, thread-safe FIFO of values (the datagram queues hold Memory).
// `push2` waits while the FIFO is full; `pop` waits while it is empty;
// `popFor` waits at most a time-out, releasing the caller's lock meanwhile.
#pragma once

#include <cstdint>
#include <utility>

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/condition.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/linkedlist.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit {

template <class T>
class TFifo {
public:
    // One queued value.
    class Item : public SimpleLinkedList::Item {
    public:
        explicit Item(T v) : value(std::move(v)) {}
        T value;
    };

    explicit TFifo(uint32_t capacity) : m_capacity(capacity) {}
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;
    // Frees the values still queued. No thread may be waiting.
    ~TFifo() {
        while (SimpleLinkedList::Item* item = m_list.pop()) delete static_cast<Item*>(item);
    }

    // Appends the value, first waiting while `capacity` values are queued.
    void push2(T value) {
        Item* item = new Item(std::move(value));
        Lock hold(m_mutex);
        while (m_list.count() >= m_capacity) {
            log(kLogTrace, "Fifo", "push2", String("size: ") + String::fromUInt(m_list.count()));
            m_notFull.wait(m_mutex, noMutex);
        }
        m_list.push(item);
        m_notEmpty.notifyOne();
    }

    // The first value, waiting as long as it takes for one.
    T pop() {
        Lock hold(m_mutex);
        while (m_list.isEmpty()) m_notEmpty.wait(m_mutex, noMutex);
        return takeHead();
    }

    // The first value, waiting at most `ms` milliseconds (kInfinite: no limit)
    // with `callerLock` released meanwhile; `fallback` when none came in time.
    T popFor(uint32_t ms, const T& fallback, IMutex& callerLock) {
        Lock hold(m_mutex);
        const int64_t deadline = deadlineAfter(ms);
        for (;;) {
            if (!m_list.isEmpty()) return takeHead();
            const uint32_t wait = timeLeftAtMost(deadline, kInfinite);
            if (wait == 0 || !m_notEmpty.waitFor(wait, m_mutex, callerLock)) return fallback;
        }
    }

    bool isEmpty() {
        Lock hold(m_mutex);
        return m_list.isEmpty();
    }
    uint32_t count() const noexcept { return m_list.count(); }
    uint32_t capacity() const noexcept { return m_capacity; }
    // The threads waiting now to pop a value, and to push one (for tests and
    // diagnostics).
    uint32_t waitingPops() {
        Lock hold(m_mutex);
        return m_notEmpty.waiting();
    }
    uint32_t waitingPushes() {
        Lock hold(m_mutex);
        return m_notFull.waiting();
    }

private:
    // Under the lock, with the list not empty.
    T takeHead() {
        Item* item = static_cast<Item*>(m_list.pop());
        m_notFull.notifyOne();
        T value = std::move(item->value);
        delete item;
        return value;
    }

    InternalMutex m_mutex;
    SimpleLinkedList m_list;
    uint32_t m_capacity;
    CountedCondition m_notFull;
    CountedCondition m_notEmpty;
};

}  // namespace p2ptoolkit
