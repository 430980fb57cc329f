#include "toolkit/libs/base/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/synchrothread.h"

namespace p2ptoolkit {
namespace {

using test::eventually;
using test::LogCapture;

constexpr uint32_t kLong = 30000;

// Records the order in which events ran and were released.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> entries;
    void add(const std::string& entry) {
        std::lock_guard<std::mutex> hold(mutex);
        entries.push_back(entry);
    }
    std::vector<std::string> get() {
        std::lock_guard<std::mutex> hold(mutex);
        return entries;
    }
    size_t count(const std::string& entry) {
        std::lock_guard<std::mutex> hold(mutex);
        size_t n = 0;
        for (const std::string& e : entries) n += e == entry;
        return n;
    }
};

class TestEvent : public Event {
public:
    TestEvent(Journal& journal, std::string name, int32_t priority = 0, std::function<void()> body = {})
        : Event(priority), m_journal(journal), m_name(std::move(name)), m_body(std::move(body)) {}
    void execute() override {
        m_journal.add("run " + m_name);
        if (m_body) m_body();
    }
    void release() override {
        m_journal.add("release " + m_name);
        delete this;
    }
    const char* description() const override { return m_name.c_str(); }

private:
    Journal& m_journal;
    std::string m_name;
    std::function<void()> m_body;
};

// ---------------------------------------------------------------- EventQueue

TEST(EventQueue, EmptyOpenQueueWithNoWaitGivesTheFallbackAtOnce) {
    EventQueue queue(10);
    TestEvent* fallback = nullptr;
    EXPECT_EQ(queue.pop(0, fallback, noMutex), nullptr);
    Journal journal;
    TestEvent marker(journal, "marker");
    EXPECT_EQ(queue.pop(0, &marker, noMutex), &marker);
    EXPECT_EQ(queue.pop(20, &marker, noMutex), &marker);
}

// Higher priorities first; first in, first out among equals.
TEST(EventQueue, PriorityOrderThenArrivalOrder) {
    Journal journal;
    EventQueue queue(10);
    const struct {
        const char* name;
        int32_t priority;
    } pushes[] = {{"a0", 0}, {"b5", 5}, {"c0", 0}, {"d-1", -1}, {"e5", 5}, {"f9", 9}, {"g0", 0}};
    for (const auto& p : pushes) ASSERT_TRUE(queue.push(new TestEvent(journal, p.name, p.priority), 0));
    EXPECT_EQ(queue.size(), 7u);
    std::vector<std::string> order;
    while (Event* e = queue.pop(0, nullptr, noMutex)) {
        order.emplace_back(e->description());
        delete e;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"f9", "b5", "e5", "a0", "c0", "g0", "d-1"}));
}

// Queued events still come out after close, one by one, and then the queue
// answers at once even to a wait without limit.
TEST(EventQueue, ClosedQueueDeliversWhatRemainsThenNeverWaits) {
    Journal journal;
    EventQueue queue(10);
    ASSERT_TRUE(queue.push(new TestEvent(journal, "one"), 0));
    ASSERT_TRUE(queue.push(new TestEvent(journal, "two"), 0));
    queue.close();
    EXPECT_FALSE(queue.isOpen());
    TestEvent* late = new TestEvent(journal, "late");
    EXPECT_FALSE(queue.push(late, kInfinite)) << "a closed queue takes nothing";
    delete late;
    for (const char* expected : {"one", "two"}) {
        Event* e = queue.pop(0, nullptr, noMutex);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->description(), expected);
        delete e;
    }
    EXPECT_EQ(queue.pop(kInfinite, nullptr, noMutex), nullptr);
}

TEST(EventQueue, CloseEndsWaitsOnBothEnds) {
    Journal journal;
    EventQueue empty(1);
    EventQueue full(1);
    ASSERT_TRUE(full.push(new TestEvent(journal, "fills"), 0));
    std::atomic<int> popResult{-1}, pushResult{-1};
    TestEvent* refused = new TestEvent(journal, "refused");
    std::thread popper([&] { popResult = empty.pop(kInfinite, nullptr, noMutex) == nullptr ? 1 : 0; });
    std::thread pusher([&] { pushResult = full.push(refused, kInfinite) ? 1 : 0; });
    EXPECT_TRUE(eventually([&] { return empty.waitingPops() == 1 && full.waitingPushes() == 1; }));
    empty.close();
    full.close();
    popper.join();
    pusher.join();
    EXPECT_EQ(popResult, 1);
    EXPECT_EQ(pushResult, 0);
    delete refused;
}

TEST(EventQueue, FullQueueMakesPushWaitForRoom) {
    Journal journal;
    EventQueue queue(2);
    ASSERT_TRUE(queue.push(new TestEvent(journal, "1"), 0));
    ASSERT_TRUE(queue.push(new TestEvent(journal, "2"), 0));
    TestEvent* third = new TestEvent(journal, "3");
    EXPECT_FALSE(queue.push(third, 0)) << "full, no wait";
    EXPECT_FALSE(queue.push(third, 30)) << "full, short wait";
    std::atomic<bool> pushed{false};
    std::thread pusher([&] { pushed = queue.push(third, kLong); });
    EXPECT_TRUE(eventually([&] { return queue.waitingPushes() == 1; }));
    EXPECT_EQ(queue.size(), 2u);
    delete queue.pop(0, nullptr, noMutex);
    pusher.join();
    EXPECT_TRUE(pushed);
    EXPECT_EQ(queue.size(), 2u);
}

TEST(EventQueue, PushWakesAWaitingPop) {
    Journal journal;
    EventQueue queue(4);
    std::atomic<Event*> got{nullptr};
    std::thread popper([&] { got = queue.pop(kLong, nullptr, noMutex); });
    EXPECT_TRUE(eventually([&] { return queue.waitingPops() == 1; }));
    ASSERT_TRUE(queue.push(new TestEvent(journal, "x"), 0));
    popper.join();
    ASSERT_NE(got.load(), nullptr);
    EXPECT_STREQ(got.load()->description(), "x");
    delete got.load();
}

// A wait-up ends the pop in progress, or the next one when none waits, once.
TEST(EventQueue, WakeUpEndsOnePop) {
    EventQueue queue(4);
    std::atomic<int> ended{0};
    std::thread popper([&] {
        if (queue.pop(kInfinite, nullptr, noMutex) == nullptr) ended = 1;
    });
    EXPECT_TRUE(eventually([&] { return queue.waitingPops() == 1; }));
    queue.wakeUp();
    popper.join();
    EXPECT_EQ(ended, 1);
    queue.wakeUp();
    EXPECT_EQ(queue.pop(kInfinite, nullptr, noMutex), nullptr);
    Journal journal;
    TestEvent marker(journal, "marker");
    EXPECT_EQ(queue.pop(0, &marker, noMutex), &marker) << "used up";
}

TEST(EventQueue, EventsLeftAtDestructionAreReportedAndReleased) {
    Journal journal;
    LogCapture capture;
    {
        EventQueue queue(4);
        ASSERT_TRUE(queue.push(new TestEvent(journal, "left1"), 0));
        ASSERT_TRUE(queue.push(new TestEvent(journal, "left2"), 0));
    }
    EXPECT_EQ(capture.count("TRACE PrioList.~PrioList the list is not empty"), 1u);
    EXPECT_EQ(journal.get(), (std::vector<std::string>{"release left1", "release left2"}));
}

// ---------------------------------------------------------------- EventManager

TEST(EventManager, NeverStartedManagerIsDestroyedAtOnce) {
    auto* manager = new EventManager(true, "idle", 10, 0);
    EXPECT_TRUE(manager->isSynchro());
    EXPECT_FALSE(manager->isRunning());
    delete manager;  // would hang if join waited for a thread that never ran
    SUCCEED();
}

TEST(EventManager, TheStaticManagersExistAndAreNotStarted) {
    ASSERT_NE(mainEventManager, nullptr);
    ASSERT_NE(recycleEventManager, nullptr);
    EXPECT_EQ(mainEventManager->name(), "main");
    EXPECT_EQ(recycleEventManager->name(), "recycle");
    for (EventManager* m : {mainEventManager, recycleEventManager}) {
        EXPECT_FALSE(m->isRunning());
        EXPECT_TRUE(m->timing());
        EXPECT_TRUE(m->isSynchro());
    }
}

TEST(EventManager, RunsEventsInQueueOrderAndReleasesEach) {
    Journal journal;
    {
        EventManager manager(false, "events", 100, 0);
        // Queued before the loop runs, so that the priority order shows.
        ASSERT_TRUE(manager.post(new TestEvent(journal, "low", 0)));
        ASSERT_TRUE(manager.post(new TestEvent(journal, "high", 3)));
        manager.run();
        ASSERT_TRUE(manager.post(new TestEvent(journal, "later", 0)));
        ASSERT_TRUE(eventually([&] { return journal.count("release later") == 1; }));
        EXPECT_TRUE(manager.stop(kLong));
    }
    EXPECT_EQ(journal.get(), (std::vector<std::string>{"run high", "release high", "run low", "release low",
                                                       "run later", "release later"}));
}

P2P_DECLARE_EXCEPTION(ETestEvent, Exception);

TEST(EventManager, AnExceptionOfAnEventIsLoggedAndTheLoopGoesOn) {
    Journal journal;
    LogCapture capture;
    EventManager manager(false, "throws", 100, 0);
    manager.run();
    ASSERT_TRUE(manager.post(new TestEvent(journal, "thrower", 0, [] { P2P_THROW(ETestEvent, 7); })));
    ASSERT_TRUE(manager.post(new TestEvent(journal, "next")));
    ASSERT_TRUE(eventually([&] { return journal.count("release next") == 1; }));
    EXPECT_EQ(journal.count("release thrower"), 1u);
    EXPECT_EQ(capture.count("TRACE Exception.catch ETestEvent:event_test.cpp:"), 1u);
    EXPECT_EQ(capture.count("(7) -> event.cpp:"), 1u);
    EXPECT_TRUE(manager.stop(kLong));
}

// With timing on, an event slower than 100 ms gives one line naming it and
// its time; with timing off, none. An event that does nothing is quick, but a
// busy machine may hold its thread past the limit: a line for it must then
// give a time above the limit.
TEST(EventManager, SlowEventsAreLoggedWhenTiming) {
    const struct {
        bool timing;
        int sleepMs;
        size_t fewestLines;
        size_t mostLines;
    } cases[] = {{true, 150, 1, 1}, {true, 0, 0, 1}, {false, 150, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "timing " << c.timing << ", " << c.sleepMs << " ms");
        Journal journal;
        LogCapture capture;
        EventManager manager(c.timing, "timed", 10, 0);
        manager.run();
        const int ms = c.sleepMs;
        ASSERT_TRUE(manager.post(new TestEvent(journal, "slow-one", 0, [ms] {
            if (ms) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        })));
        ASSERT_TRUE(eventually([&] { return journal.count("release slow-one") == 1; }));
        EXPECT_TRUE(manager.stop(kLong));
        const std::string prefix = "TRACE EventManager.execute after: slow-one (";
        size_t n = 0;
        for (const std::string& line : capture.lines()) {
            const size_t at = line.find(prefix);
            if (at == std::string::npos) continue;
            ++n;
            ASSERT_EQ(line.substr(line.size() - 4), " ms)") << line;
            const std::string figure = line.substr(at + prefix.size(), line.size() - 4 - at - prefix.size());
            EXPECT_GT(std::stoll(figure), EventManager::kSlowEvent) << line;
        }
        EXPECT_GE(n, c.fewestLines);
        EXPECT_LE(n, c.mostLines);
    }
}

// Stopping ends the loop however long it meant to sleep, and drops what is
// still queued (released, not run).
TEST(EventManager, StopEndsTheLoopPromptly) {
    Journal journal;
    std::atomic<bool> inside{false}, go{false};
    LogCapture capture;
    auto manager = std::make_unique<EventManager>(false, "stopping", 10, 0);
    manager->run();
    ASSERT_TRUE(manager->post(new TestEvent(journal, "blocker", 0, [&] {
        inside = true;
        while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    })));
    ASSERT_TRUE(eventually([&] { return inside.load(); }));
    ASSERT_TRUE(manager->post(new TestEvent(journal, "queued")));
    EXPECT_FALSE(manager->stop(20)) << "still in the blocker";
    TestEvent* refused = new TestEvent(journal, "refused");
    EXPECT_FALSE(manager->post(refused)) << "stopped managers take nothing";
    delete refused;
    go = true;
    EXPECT_TRUE(manager->stop(kLong));
    manager.reset();
    EXPECT_EQ(journal.count("run queued"), 0u);
    EXPECT_EQ(journal.count("release queued"), 1u);
    EXPECT_TRUE(capture.contains("PrioList.~PrioList the list is not empty"));
}

class TestTimer : public Timer {
public:
    explicit TestTimer(int64_t period, std::function<void(TestTimer&)> body = {})
        : Timer(period), m_body(std::move(body)) {}
    void fire() override {
        ++fired;
        if (m_body) m_body(*this);
    }
    std::atomic<int> fired{0};

private:
    std::function<void(TestTimer&)> m_body;
};

TEST(EventManager, PeriodicAndOneShotTimers) {
    EventManager manager(false, "timers", 10, 0);
    TestTimer periodic(5);
    TestTimer once(0);
    manager.addTimer(&periodic, 0);
    manager.addTimer(&once, 0);
    EXPECT_EQ(manager.timerCount(), 2u);
    manager.run();
    EXPECT_TRUE(eventually([&] { return periodic.fired >= 3; }));
    EXPECT_EQ(once.fired, 1);
    EXPECT_EQ(manager.timerCount(), 1u) << "a one-shot timer leaves the list";
    EXPECT_TRUE(manager.removeTimer(&periodic));
    EXPECT_FALSE(manager.removeTimer(&periodic));
    EXPECT_FALSE(manager.removeTimer(&once));
    EXPECT_TRUE(manager.stop(kLong));
}

// A timer added while the loop sleeps (up to 30 s with nothing due) fires
// when it is due, not when the sleep ends.
TEST(EventManager, ATimerAddedWhileTheLoopSleepsFiresOnTime) {
    Journal journal;
    EventManager manager(false, "sleeper", 10, 0);
    manager.run();
    // The loop has gone round once and sleeps now.
    ASSERT_TRUE(manager.post(new TestEvent(journal, "settle")));
    ASSERT_TRUE(eventually([&] { return journal.count("release settle") == 1 && manager.isSleeping(); }));
    TestTimer timer(0);
    manager.addTimer(&timer, 0);
    EXPECT_TRUE(eventually([&] { return timer.fired == 1; }, std::chrono::seconds(10)));
    EXPECT_TRUE(manager.stop(kLong));
}

// Timers may throw, remove themselves (even delete themselves) and add
// others from `fire`; huge periods and delays do not overflow.
TEST(EventManager, TimersThatChangeTheListOrThrow) {
    LogCapture capture;
    EventManager manager(false, "churn", 10, 0);
    TestTimer thrower(5, [](TestTimer&) { P2P_THROW(ETestEvent); });
    std::atomic<bool> selfDeleted{false};
    TestTimer* leaver = new TestTimer(5, [&](TestTimer& self) {
        manager.removeTimer(&self);
        selfDeleted = true;
        delete &self;
    });
    TestTimer added(0);
    TestTimer adder(5, [&](TestTimer& self) {
        if (self.fired == 1) manager.addTimer(&added, 0);
    });
    TestTimer far(std::numeric_limits<int64_t>::max());
    manager.addTimer(&thrower, 0);
    manager.addTimer(leaver, 0);
    manager.addTimer(&adder, 0);
    manager.addTimer(&far, 0);
    TestTimer never(1);
    manager.addTimer(&never, std::numeric_limits<int64_t>::max());
    manager.run();
    EXPECT_TRUE(eventually([&] { return thrower.fired >= 2 && selfDeleted && added.fired == 1; }));
    // A timer counts its firing before it throws; its catch line follows.
    EXPECT_TRUE(eventually([&] { return capture.count("TRACE Exception.catch ETestEvent:event_test.cpp:") >= 2u; }));
    EXPECT_EQ(far.fired, 1) << "fired once, then due in the far future";
    EXPECT_EQ(never.fired, 0);
    EXPECT_TRUE(manager.stop(kLong));
    for (TestTimer* t : {&thrower, &adder, &far, &never}) EXPECT_TRUE(manager.removeTimer(t));
    EXPECT_EQ(manager.timerCount(), 0u);
}

// ---------------------------------------------------------------- DisposeGuard

TEST(DisposeGuard, NoReferencesMeansNoWaitAndNoLog) {
    LogCapture capture;
    DisposeGuard guard;
    EXPECT_TRUE(guard.waitForRefs());
    EXPECT_TRUE(guard.isDisposing());
    EXPECT_TRUE(capture.lines().empty());
}

TEST(DisposeGuard, WaitEndsWhenTheLastReferenceGoes) {
    LogCapture capture;
    DisposeGuard guard;
    guard.addRef();
    guard.addRef();
    // The references go once the wait has counted them (its log line), one
    // by one: only the last ends the wait.
    std::thread releaser([&] {
        EXPECT_TRUE(capture.waitFor("TRACE DisposeGuard.~DisposeGuard wait for"));
        guard.releaseRef();
        guard.releaseRef();
    });
    EXPECT_TRUE(guard.waitForRefs());
    releaser.join();
    EXPECT_EQ(guard.refs(), 0);
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"[" + ThreadManager::currentThreadName().toStdString() +
                                                         "] TRACE DisposeGuard.~DisposeGuard wait for2 refs for 10 "
                                                         "seconds"}));
}

TEST(DisposeGuard, GivesUpAfterTheTimeOut) {
    LogCapture capture;
    {
        DisposeGuard guard(300);
        guard.addRef();
        EXPECT_FALSE(guard.waitForRefs());
        EXPECT_TRUE(capture.contains("TRACE DisposeGuard.~DisposeGuard wait for1 refs for 0 seconds"));
        EXPECT_TRUE(capture.contains("ERROR DisposeGuard.~DisposeGuard 1 refs still active, continuing anyway"));
        guard.releaseRef();  // late: posts a semaphore nobody waits for
    }
    EXPECT_EQ(capture.count("DisposeGuard"), 2u) << "the destructor does not wait again";
}

// ---------------------------------------------------------------- CosmicTick

uint32_t lowMonotonic() { return static_cast<uint32_t>(static_cast<uint64_t>(monotonicMs())); }

// The clock tick is one per process and runs until the exit: these tests run
// in child processes (as death tests), which print what they found.
void report(const char* what, bool found) { std::fprintf(stderr, "%s: %s\n", what, found ? "yes" : "no"); }

TEST(CosmicTickDeathTest, OneInstanceKeptFresh) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                gc::Ptr<CosmicTick> a = CosmicTick::get();
                gc::Ptr<CosmicTick> b = CosmicTick::get();
                report("one instance", a && a.get() == b.get());
                report("named", std::string(a->className()) == "CosmicTick" && a->name() == "CosmicTick" &&
                                    !a->isSynchro() && a->isRunning());
                report("ticking", eventually([&] { return a->isTicking(); }));
                const uint32_t first = a->clock();
                report("refreshed", eventually([&] { return a->clock() != first; }));
                // Behind the system clock by about a period at most (a generous bound);
                // the tick's reading first, as the system clock read after it is never behind.
                const uint32_t seen = a->clock();
                report("recent", lowMonotonic() - seen < 5000u);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^one instance: yes\nnamed: yes\nticking: yes\nrefreshed: yes\nrecent: yes\n$");
}

TEST(CosmicTickDeathTest, ConcurrentFirstUsesCreateOneInstance) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::atomic<int> ready{0};
            std::vector<gc::Ptr<CosmicTick>> seen(kThreads);
            std::vector<std::thread> threads;
            for (size_t i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] {
                    ++ready;
                    while (ready < kThreads) std::this_thread::yield();
                    seen[i] = CosmicTick::get();
                });
            for (std::thread& t : threads) t.join();
            bool same = true;
            for (const gc::Ptr<CosmicTick>& p : seen) same = same && p.get() == seen[0].get();
            report("one instance", same && seen[0] && seen[0]->refCount() == kThreads + 1);
            seen.clear();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^one instance: yes\n$");
}

// The exit step, in a child process: the holder is the only user.
TEST(CosmicTickDeathTest, ExitWithoutUsersPrintsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            {
                gc::Ptr<CosmicTick> tick = CosmicTick::get();
                (void)tick->clock();
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^$");
    EXPECT_EXIT(std::exit(0), ::testing::ExitedWithCode(0), "^$");
}

// A reference kept past the exit step: reported, the thread stopped, and the
// clock of the user who kept it still follows the system clock.
gc::Ptr<CosmicTick>* g_keptTick = nullptr;
struct KeptTickObserver {
    ~KeptTickObserver() {
        if (!g_keptTick) return;
        CosmicTick& tick = **g_keptTick;
        const uint32_t seen = tick.clock();  // before the system clock, which is then never behind it
        const uint32_t behind = lowMonotonic() - seen;
        std::fprintf(stderr, "thread stopped: %s, clock fresh: %s\n", tick.isRunning() ? "no" : "yes",
                     behind < 5000 ? "yes" : "no");
    }
};
__attribute__((init_priority(101))) KeptTickObserver g_keptTickObserver;

TEST(CosmicTickDeathTest, AUserLeftAtExitIsReported) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_keptTick = new gc::Ptr<CosmicTick>(CosmicTick::get());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^bug the CosmicTick is still alive, with 1 refs, killing at least the thread\n"
        "thread stopped: yes, clock fresh: yes\n$");
}

}  // namespace
}  // namespace p2ptoolkit
