#include "toolkit/libs/base/condition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"

namespace p2ptoolkit {
namespace {

constexpr uint32_t kLong = 30000;  // a limit no healthy wait reaches

// Threads that each lock `lock`, count themselves ready and wait on `cond`.
// Once `ready` is seen under the lock, every counted thread is registered as
// a waiter (registration happens before the lock is released).
struct Waiters {
    Condition cond;
    Mutex lock;
    int ready = 0;
    std::atomic<int> woken{0};
    std::atomic<int> timedOut{0};
    std::vector<std::thread> threads;

    void start(int n, uint32_t ms) {
        for (int i = 0; i < n; ++i)
            threads.emplace_back([this, ms] {
                Lock hold(lock);
                ++ready;
                if (cond.wait(ms, lock))
                    ++woken;
                else
                    ++timedOut;
            });
        ASSERT_TRUE(test::eventually([&] {
            Lock hold(lock);
            return ready == n;
        }));
    }
    void join() {
        for (auto& t : threads) t.join();
    }
};

TEST(Condition, NotifyBeforeWaitIsNotRemembered) {
    Condition cond;
    Mutex m;
    cond.notifyOne();
    cond.notifyAll();
    Lock hold(m);
    EXPECT_FALSE(cond.wait(0, m));
    EXPECT_FALSE(cond.wait(20, m));
}

TEST(Condition, NotifyOneWakesExactlyOneAndNotifyAllTheRest) {
    Waiters w;
    w.start(2, kLong);
    {
        Lock hold(w.lock);
        w.cond.notifyOne();
    }
    ASSERT_TRUE(test::eventually([&] { return w.woken == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(w.woken, 1);
    w.cond.notifyAll();
    w.join();
    EXPECT_EQ(w.woken, 2);
    EXPECT_EQ(w.timedOut, 0);
}

TEST(Condition, NotifyAllWakesEveryWaiter) {
    Waiters w;
    w.start(5, kLong);
    w.cond.notifyAll();
    w.cond.notifyAll();  // nobody left to wake: no count is kept for later
    w.join();
    EXPECT_EQ(w.woken, 5);
    Lock hold(w.lock);
    EXPECT_FALSE(w.cond.wait(0, w.lock));
}

// A wake meant for an earlier waiter is not taken by a later one.
TEST(Condition, LaterWaiterDoesNotTakeAnEarlierWake) {
    Waiters w;
    w.start(1, kLong);
    {
        Lock hold(w.lock);
        w.cond.notifyOne();
        EXPECT_FALSE(w.cond.wait(50, w.lock));
    }
    w.join();
    EXPECT_EQ(w.woken, 1);
}

TEST(Condition, TimedOutWaitHoldsTheLockAgain) {
    Waiters w;
    w.start(1, 10);
    w.join();
    EXPECT_EQ(w.timedOut, 1);
    EXPECT_EQ(w.woken, 0);
    // The waiter left the lock balanced: another thread can take it.
    std::thread other([&] { Lock hold(w.lock); });
    other.join();
}

TEST(CountedCondition, ReleasesBothLocksAndCountsWaiters) {
    CountedCondition cond;
    InternalMutex container;
    Mutex caller;
    std::atomic<bool> result{false};
    cond.notifyOne();  // nobody waits: nothing happens
    std::thread waiter([&] {
        Lock holdCaller(caller);
        Lock holdContainer(container);
        result = cond.waitFor(kLong, container, caller);
        EXPECT_EQ(cond.waiting(), 0u);
    });
    ASSERT_TRUE(test::eventually([&] {
        Lock holdCaller(caller);  // free only while the waiter waits
        Lock holdContainer(container);
        if (cond.waiting() != 1) return false;
        cond.notifyOne();
        return true;
    }));
    waiter.join();
    EXPECT_TRUE(result);
}

}  // namespace
}  // namespace p2ptoolkit
