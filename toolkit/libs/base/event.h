// Three runtime services built on Thread:
// - EventManager: a thread that fires periodic timers and runs queued events;
// - DisposeGuard: a process-wide count of outstanding references that the
//   exit waits for (10 s at most);
// - CosmicTick: a lazily started thread that keeps a coarse 32-bit
//   millisecond clock fresh every 100 ms, for code that checks time-outs very
//   often and wants a shared word rather than a system call.
//
// All times here are on the monotonic clock (clock.h): a change of the wall
// clock neither stalls nor bursts timers, queue waits or tick differences.
//
// The statics (statics.h): `mainEventManager` and `recycleEventManager` at the
// place eventManagers, `disposeGuard` at disposeGuard, the clock-tick holder
// at cosmicTickHolder; at exit the clock tick is stopped before the dispose
// guard waits and before the event managers go.
#pragma once

#include <atomic>
#include <cstdint>

#include "toolkit/libs/base/condition.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/linkedlist.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/thread.h"

namespace p2ptoolkit {

// A queued event: run once by an EventManager, then released. Events of a
// higher priority are run first; among equal priorities, first in, first out.
class Event {
public:
    explicit Event(int32_t priority = 0) noexcept : m_priority(priority) {}
    virtual ~Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // The event's work. An Exception escaping it is logged and the manager goes on.
    virtual void execute() = 0;
    // Called once after `execute` (also when it threw), or when the event is
    // dropped without having run. Deletes the event unless overridden.
    virtual void release() { delete this; }
    // What the slow-event log line names.
    virtual const char* description() const { return "Event"; }

    int32_t priority() const noexcept { return m_priority; }

private:
    friend class PrioList;
    Event* m_previous = nullptr;
    Event* m_next = nullptr;
    int32_t m_priority;
};

// The intrusive list of queued events, kept in priority order. Not locked:
// its queue locks it.
class PrioList {
public:
    PrioList() noexcept = default;
    PrioList(const PrioList&) = delete;
    PrioList& operator=(const PrioList&) = delete;
    // Logs when events remain, and releases them (they never run).
    ~PrioList();

    // Links the event after every event of the same or a higher priority.
    void insert(Event* event) noexcept;
    // Unlinks and returns the first event; null when the list is empty.
    Event* popFront() noexcept;

    uint32_t count() const noexcept { return m_count; }
    bool isEmpty() const noexcept { return m_count == 0; }

private:
    Event* m_head = nullptr;
    Event* m_tail = nullptr;
    uint32_t m_count = 0;
};

// A bounded, thread-safe queue of events with timed waits on both ends.
class EventQueue {
public:
    // At most `capacity` events are queued at a time.
    explicit EventQueue(uint32_t capacity) noexcept : m_capacity(capacity) {}
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;
    // No thread may be waiting. Events still queued are released unrun.
    ~EventQueue() = default;

    // Queues the event, waiting up to `ms` (kInfinite: no limit) while the
    // queue is full, with `callerLock` released meanwhile. False when the
    // queue is closed or still full: the event was not taken and stays the
    // caller's.
    bool push(Event* event, uint32_t ms = kInfinite, IMutex& callerLock = noMutex);
    // The first event, waiting up to `ms` (kInfinite: no limit) with
    // `callerLock` released meanwhile; `fallback` on time-out, on `wakeUp`,
    // and at once when the queue is empty and closed. Events still queued are
    // delivered after `close` too.
    Event* pop(uint32_t ms, Event* fallback, IMutex& callerLock);
    // No more events are taken; every wait ends.
    void close() noexcept;
    // Makes the pop in progress, or else the next one, return its fallback
    // without waiting (once).
    void wakeUp() noexcept;

    bool isOpen() noexcept;
    uint32_t size() noexcept;
    uint32_t capacity() const noexcept { return m_capacity; }
    // The threads waiting now in `pop` for an event, and in `push` for room
    // (for tests and diagnostics).
    uint32_t waitingPops() noexcept;
    uint32_t waitingPushes() noexcept;

private:
    InternalMutex m_mutex;
    bool m_open = true;
    bool m_woken = false;
    PrioList m_list;
    uint32_t m_capacity;
    CountedCondition m_notFull;
    CountedCondition m_notEmpty;
};

// A timer of an EventManager: fired on the manager's thread, under the timer
// list's lock (it may add or remove timers, itself included, from `fire`).
class Timer : public DoubleLinkedList::Item {
public:
    // Fired every `period` ms; a period of 0 or below fires once, and the
    // timer leaves the list before it fires.
    explicit Timer(int64_t period) noexcept : m_period(period) {}

    // An Exception escaping it is logged and the manager goes on.
    virtual void fire() = 0;

    // When it fires next, on the monotonic clock (monotonicMs).
    int64_t due() const noexcept { return m_due; }
    int64_t period() const noexcept { return m_period; }

private:
    friend class EventManager;
    int64_t m_due = 0;
    int64_t m_period;
};

class EventManager : public Thread {
public:
    // The longest the loop sleeps without a timer coming due.
    static constexpr uint32_t kMaxWait = 30000;
    // Events that take longer are logged when timing is on.
    static constexpr int64_t kSlowEvent = 100;
    // How long the exit waits for a manager's thread before leaving it.
    static constexpr uint32_t kExitTimeout = 10000;

    // A synchro thread named `name`; `timing`: log events slower than 100 ms;
    // at most `capacity` events queued; `n` is passed to Thread.
    EventManager(bool timing, const String& name, uint32_t capacity, int n);
    // Stops the loop and waits for the thread without limit (at once when it
    // never ran). Events still queued are released unrun; timers still added
    // stay their owners' (remove them first; the list logs those left).
    ~EventManager() override;

    void main() override;

    // Queues an event for the loop (see EventQueue::push); false when the
    // manager is stopped or its queue stayed full: the caller keeps the event.
    bool post(Event* event, uint32_t ms = kInfinite, IMutex& callerLock = noMutex) {
        return m_queue.push(event, ms, callerLock);
    }
    // Adds a timer (not owned), first due `delay` ms from now. A timer already
    // added is only moved to its new due time.
    void addTimer(Timer* timer, int64_t delay);
    // Takes a timer out; false when it was not in. Safe from `fire`.
    bool removeTimer(Timer* timer);
    uint32_t timerCount();

    // Stops the loop and waits up to `ms` for the thread; true when it has
    // ended or never ran.
    bool stop(uint32_t ms);
    bool isStopped() const noexcept { return m_stop.load(); }
    bool timing() const noexcept { return m_timing; }
    uint32_t queued() { return m_queue.size(); }
    // Whether the loop sleeps now, waiting for an event or its next timer
    // (for tests and diagnostics).
    bool isSleeping() { return m_queue.waitingPops() != 0; }

private:
    // Fires the timers that are due; returns how long the loop may sleep.
    uint32_t runTimers();
    void execute(Event* event);
    bool isLinked(Timer* timer) const noexcept;

    EventQueue m_queue;
    std::atomic<bool> m_stop{false};
    bool m_timing;
    struct TimerList {
        DoubleLinkedList list;
        Mutex mutex;
    } m_timers;
};

// The two managers built with the statics ("main": timing on, capacity 1000,
// n 2; "recycle": timing on, capacity 1000, n 1). Nothing starts them. Null
// before the statics build them and after they are gone.
extern EventManager* mainEventManager;
extern EventManager* recycleEventManager;

// A count of outstanding references that the exit waits for.
class DisposeGuard {
public:
    static constexpr uint32_t kTimeout = 10000;

    // `timeout`: how long `waitForRefs` waits (ms).
    explicit DisposeGuard(uint32_t timeout = kTimeout);
    // `waitForRefs` unless done; then the semaphore is closed, except while
    // references remain (their late release still posts it).
    ~DisposeGuard();
    DisposeGuard(const DisposeGuard&) = delete;
    DisposeGuard& operator=(const DisposeGuard&) = delete;

    void addRef() noexcept;
    // The release of the last reference while disposing wakes `waitForRefs`.
    void releaseRef() noexcept;
    int32_t refs() const noexcept { return m_refs.load(); }
    bool isDisposing() const noexcept { return m_disposing.load(); }

    // Marks the guard as disposing and waits up to the time-out for the
    // references to go, logging the wait and a give-up. True when none remain.
    bool waitForRefs() noexcept;

private:
    std::atomic<int32_t> m_refs{0};
    std::atomic<bool> m_disposing{false};
    Semaphore* m_semaphore;
    uint32_t m_timeout;
    bool m_waited = false;
};

extern DisposeGuard disposeGuard;

// The shared coarse clock. `get` hands out the process's single instance,
// started on first use; `clock` is then read as often as wanted, from any
// thread, without a lock. It is the low 32 bits of the monotonic clock in ms,
// at most about 100 ms old: it wraps every 2^32 ms (about 49.7 days), so
// users compare differences (`now - start`, unsigned).
class CosmicTick : public Thread, public gc::ObjectDelete {
public:
    static constexpr uint32_t kPeriod = 100;
    // The pause of the exit step after the thread is joined.
    static constexpr uint32_t kExitPause = 200;

    // A reference to the single instance, created and started on first use.
    // Once the exit has stopped the clock tick, each call returns an instance
    // of the caller's own (running until its last reference goes).
    static gc::Ptr<CosmicTick> get();
    // The exit step of the holder: stops and joins the thread, then drops the
    // holder's reference; other references still held are reported on
    // standard error. Their `clock` stays right: it reads the system clock
    // once the thread is gone.
    static void release() noexcept;

    // Stops its own thread when it still runs.
    ~CosmicTick() override;

    uint32_t clock() const noexcept;
    // True while the thread keeps `clock` fresh.
    bool isTicking() const noexcept { return m_ticking.load(std::memory_order_acquire); }

    void main() override;
    const char* className() const override { return "CosmicTick"; }

private:
    CosmicTick();
    void halt() noexcept;

    std::atomic<uint32_t> m_clock{0};
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_ticking{false};
};

}  // namespace p2ptoolkit
