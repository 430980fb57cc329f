#include "toolkit/libs/base/event.h"

#include <cstdio>
#include <limits>

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit {

namespace {

// a + b without overflow (b >= 0 or not).
int64_t addSaturated(int64_t a, int64_t b) noexcept {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

}  // namespace

// ---------------------------------------------------------------- PrioList

PrioList::~PrioList() {
    if (m_count == 0) return;
    log(kLogTrace, "PrioList", "~PrioList", "the list is not empty");
    while (Event* event = popFront()) event->release();
}

void PrioList::insert(Event* event) noexcept {
    // From the tail back to the last event that goes first.
    Event* before = m_tail;
    while (before && before->m_priority < event->m_priority) before = before->m_previous;
    event->m_previous = before;
    event->m_next = before ? before->m_next : m_head;
    if (event->m_next)
        event->m_next->m_previous = event;
    else
        m_tail = event;
    if (before)
        before->m_next = event;
    else
        m_head = event;
    ++m_count;
}

Event* PrioList::popFront() noexcept {
    Event* event = m_head;
    if (!event) return nullptr;
    m_head = event->m_next;
    if (m_head)
        m_head->m_previous = nullptr;
    else
        m_tail = nullptr;
    event->m_next = event->m_previous = nullptr;
    --m_count;
    return event;
}

// ---------------------------------------------------------------- EventQueue

bool EventQueue::push(Event* event, uint32_t ms, IMutex& callerLock) {
    if (!event) return false;
    Lock hold(m_mutex);
    const int64_t deadline = deadlineAfter(ms);
    for (;;) {
        if (!m_open) return false;
        if (m_list.count() < m_capacity) break;
        const uint32_t wait = timeLeftAtMost(deadline, kInfinite);
        if (wait == 0) return false;
        m_notFull.waitFor(wait, m_mutex, callerLock);
    }
    m_list.insert(event);
    m_notEmpty.notifyOne();
    return true;
}

Event* EventQueue::pop(uint32_t ms, Event* fallback, IMutex& callerLock) {
    Lock hold(m_mutex);
    const int64_t deadline = deadlineAfter(ms);
    for (;;) {
        if (Event* event = m_list.popFront()) {
            m_notFull.notifyOne();
            return event;
        }
        // A closed queue has nothing more to come: waiting for it would only
        // sleep out the time-out (or forever).
        if (!m_open) return fallback;
        if (m_woken) {
            m_woken = false;
            return fallback;
        }
        const uint32_t wait = timeLeftAtMost(deadline, kInfinite);
        if (wait == 0 || !m_notEmpty.waitFor(wait, m_mutex, callerLock)) return fallback;
    }
}

void EventQueue::close() noexcept {
    Lock hold(m_mutex);
    m_open = false;
    m_notFull.notifyAll();
    m_notEmpty.notifyAll();
}

void EventQueue::wakeUp() noexcept {
    Lock hold(m_mutex);
    m_woken = true;
    m_notEmpty.notifyAll();
}

bool EventQueue::isOpen() noexcept {
    Lock hold(m_mutex);
    return m_open;
}

uint32_t EventQueue::size() noexcept {
    Lock hold(m_mutex);
    return m_list.count();
}

uint32_t EventQueue::waitingPops() noexcept {
    Lock hold(m_mutex);
    return m_notEmpty.waiting();
}

uint32_t EventQueue::waitingPushes() noexcept {
    Lock hold(m_mutex);
    return m_notFull.waiting();
}

// ---------------------------------------------------------------- EventManager

EventManager::EventManager(bool timing, const String& name, uint32_t capacity, int n)
    : Thread(name, n, true), m_queue(capacity), m_timing(timing) {}

EventManager::~EventManager() { stop(kInfinite); }

bool EventManager::stop(uint32_t ms) {
    m_stop.store(true);
    m_queue.close();
    return join(ms);
}

void EventManager::main() {
    while (!m_stop.load()) {
        const uint32_t wait = runTimers();
        if (m_stop.load()) break;
        if (Event* event = m_queue.pop(wait, nullptr, noMutex)) execute(event);
    }
}

bool EventManager::isLinked(Timer* timer) const noexcept {
    return timer->next() || timer->previous() || m_timers.list.head() == timer;
}

void EventManager::addTimer(Timer* timer, int64_t delay) {
    if (!timer) return;
    {
        Lock hold(m_timers.mutex);
        timer->m_due = addSaturated(monotonicMs(), delay > 0 ? delay : 0);
        if (!isLinked(timer)) m_timers.list.pushFront(timer);
    }
    // The loop may be sleeping for longer than this timer wants.
    m_queue.wakeUp();
}

bool EventManager::removeTimer(Timer* timer) {
    if (!timer) return false;
    Lock hold(m_timers.mutex);
    if (!isLinked(timer)) return false;
    m_timers.list.remove(timer);
    return true;
}

uint32_t EventManager::timerCount() {
    Lock hold(m_timers.mutex);
    return m_timers.list.count();
}

uint32_t EventManager::runTimers() {
    const int64_t now = monotonicMs();
    Lock hold(m_timers.mutex);
    DoubleLinkedList& list = m_timers.list;
    // Once round from the cursor, firing what is due. A timer's next due time
    // is set before it fires, so that `fire` may remove (and delete) it.
    for (DoubleLinkedList::Item* item = list.begin(); item; item = list.next()) {
        Timer* timer = static_cast<Timer*>(item);
        if (now < timer->m_due) continue;
        if (timer->m_period > 0)
            timer->m_due = addSaturated(monotonicMs(), timer->m_period);
        else
            list.remove(timer);
        try {
            timer->fire();
        } catch (const Exception& e) {
            P2P_LOG_CAUGHT(e);
        }
    }
    // The sleep until the nearest due time, from the list as the firings left
    // it (a timer added or moved by `fire` counts too).
    int64_t wait = kMaxWait;
    const int64_t after = monotonicMs();
    for (DoubleLinkedList::Item* item = list.head(); item; item = item->next()) {
        const int64_t due = static_cast<Timer*>(item)->m_due;
        const int64_t remaining = due > after ? due - after : 0;
        if (remaining < wait) wait = remaining;
    }
    return static_cast<uint32_t>(wait);
}

void EventManager::execute(Event* event) {
    const char* description = event->description();
    const int64_t before = m_timing ? monotonicMs() : 0;
    try {
        event->execute();
    } catch (const Exception& e) {
        P2P_LOG_CAUGHT(e);
    } catch (...) {
        event->release();
        throw;
    }
    if (m_timing) {
        const int64_t elapsed = monotonicMs() - before;
        if (elapsed > kSlowEvent)
            log(kLogTrace, "EventManager", "execute",
                String("after: ") + String(description ? description : "") + " (" +
                    String::fromUInt64(static_cast<uint64_t>(elapsed)) + " ms)");
    }
    event->release();
}

// ---------------------------------------------------------------- DisposeGuard

DisposeGuard::DisposeGuard(uint32_t timeout) : m_semaphore(new Semaphore), m_timeout(timeout) {}

DisposeGuard::~DisposeGuard() {
    if (!m_waited) waitForRefs();
    // A reference released after this still posts the semaphore: keep it then.
    if (m_refs.load() == 0) delete m_semaphore;
}

void DisposeGuard::addRef() noexcept { m_refs.fetch_add(1); }

void DisposeGuard::releaseRef() noexcept {
    if (m_refs.fetch_sub(1) - 1 == 0 && m_disposing.load()) m_semaphore->post();
}

bool DisposeGuard::waitForRefs() noexcept {
    m_waited = true;
    m_disposing.store(true);
    int32_t refs = m_refs.load();
    if (refs == 0) return true;
    log(kLogTrace, "DisposeGuard", "~DisposeGuard",
        String("wait for") + String::fromInt(refs) + " refs for " + String::fromUInt(m_timeout / 1000) + " seconds");
    const int64_t deadline = deadlineAfter(m_timeout);
    // A post may be left over from a count that went back up since: wait again
    // for what remains of the time-out.
    while ((refs = m_refs.load()) != 0) {
        const uint32_t left = timeLeftAtMost(deadline, m_timeout);
        if (left == 0 || !m_semaphore->wait(left, noMutex)) {
            refs = m_refs.load();
            if (refs == 0) break;
            log(kLogError, "DisposeGuard", "~DisposeGuard",
                String::fromInt(refs) + " refs still active, continuing anyway");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- CosmicTick

namespace {

uint32_t lowMs() noexcept { return static_cast<uint32_t>(static_cast<uint64_t>(monotonicMs())); }

// The holder of the single instance. Constant-initialised, so `get` works at
// any time; its destructor is the exit step of its place in the statics.
struct CosmicTickHolder {
    constexpr CosmicTickHolder() noexcept = default;
    ~CosmicTickHolder() { CosmicTick::release(); }

    std::atomic<CosmicTick*> tick{nullptr};  // holds one reference
    std::atomic<bool> closed{false};         // the exit step has run
    Mutex mutex;
};

CosmicTickHolder P2P_STATIC_AT(cosmicTickHolder) cosmicTickHolder;

}  // namespace

CosmicTick::CosmicTick() : Thread("CosmicTick", 0, false) {
    // Valid before the thread runs.
    m_clock.store(lowMs(), std::memory_order_seq_cst);
}

CosmicTick::~CosmicTick() { halt(); }

void CosmicTick::halt() noexcept {
    m_running.store(false);
    signal();
    join(kInfinite);
}

uint32_t CosmicTick::clock() const noexcept {
    if (m_ticking.load(std::memory_order_acquire)) return m_clock.load(std::memory_order_acquire);
    // Not started, or stopped: the word is not kept fresh any more.
    return lowMs();
}

void CosmicTick::main() {
    while (m_running.load()) {
        m_clock.store(lowMs(), std::memory_order_seq_cst);
        m_ticking.store(true, std::memory_order_release);
        waitSignal(kPeriod, noMutex);
    }
    m_ticking.store(false, std::memory_order_release);
}

gc::Ptr<CosmicTick> CosmicTick::get() {
    CosmicTickHolder& holder = cosmicTickHolder;
    if (CosmicTick* tick = holder.tick.load(std::memory_order_acquire)) return gc::Ptr<CosmicTick>(tick);
    if (!holder.closed.load()) {
        Lock hold(holder.mutex);
        if (CosmicTick* tick = holder.tick.load(std::memory_order_acquire)) return gc::Ptr<CosmicTick>(tick);
        if (!holder.closed.load()) {
            gc::Ptr<CosmicTick> tick(new CosmicTick);
            tick->run();
            tick->addRef();  // the holder's
            holder.tick.store(tick.get(), std::memory_order_release);
            return tick;
        }
    }
    // The exit has stopped the shared instance already.
    gc::Ptr<CosmicTick> own(new CosmicTick);
    own->run();
    return own;
}

void CosmicTick::release() noexcept {
    CosmicTickHolder& holder = cosmicTickHolder;
    CosmicTick* tick;
    {
        Lock hold(holder.mutex);
        holder.closed.store(true);
        tick = holder.tick.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (!tick) return;
    const long others = static_cast<long>(tick->refCount()) - 1;
    if (others != 0)
        std::fprintf(stderr, "bug the CosmicTick is still alive, with %ld refs, killing at least the thread\n", others);
    tick->m_running.store(false);
    tick->signal();
    tick->join(kInfinite);
    // Also lets a `get` that read the holder just before it was emptied take
    // its reference before the holder's goes.
    sleepUnlocked(kExitPause, noMutex);
    if (tick->releaseRef() == 0) tick->destroy();
}

// ---------------------------------------------------------------- statics

EventManager* mainEventManager = nullptr;
EventManager* recycleEventManager = nullptr;

namespace {

// One manager at the place eventManagers. At exit it is stopped; a thread
// that does not end in time is logged and left running with its manager.
class StaticEventManager {
public:
    StaticEventManager(EventManager*& slot, const char* name, int n)
        : m_slot(slot), m_manager(new EventManager(true, String(name), 1000, n)) {
        m_slot = m_manager;
    }
    ~StaticEventManager() {
        m_slot = nullptr;
        if (!m_manager->stop(EventManager::kExitTimeout)) {
            log(kLogError, "EventManager", "~EventManager",
                String("the thread ") + m_manager->name() + " does not end, leaving it");
            return;
        }
        delete m_manager;
    }
    StaticEventManager(const StaticEventManager&) = delete;
    StaticEventManager& operator=(const StaticEventManager&) = delete;

private:
    EventManager*& m_slot;
    EventManager* m_manager;
};

StaticEventManager P2P_STATIC_AT(eventManagers) g_mainEventManager(mainEventManager, "main", 2);
StaticEventManager P2P_STATIC_AT(eventManagers) g_recycleEventManager(recycleEventManager, "recycle", 1);

}  // namespace

DisposeGuard P2P_STATIC_AT(disposeGuard) disposeGuard;

}  // namespace p2ptoolkit
