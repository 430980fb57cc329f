#include "toolkit/libs/base/semaphore.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/toolkit/libs/base/logcapture.h"

namespace p2ptoolkit {
namespace {

bool heldByAnotherThread(IMutex& m) {
    bool busy = false;
    std::thread other([&] {
        int rc = pthread_mutex_trylock(m.nativeHandle());
        busy = rc != 0;
        if (rc == 0) pthread_mutex_unlock(m.nativeHandle());
    });
    other.join();
    return busy;
}

TEST(Semaphore, CountsArePostedAndTaken) {
    Semaphore s;
    EXPECT_FALSE(s.wait(0, noMutex));
    EXPECT_FALSE(s.wait(20, noMutex));
    s.post();
    s.post(2);
    EXPECT_TRUE(s.wait(0, noMutex));
    EXPECT_TRUE(s.tryWait());
    EXPECT_TRUE(s.wait(kInfinite, noMutex));
    EXPECT_FALSE(s.tryWait());
}

TEST(Semaphore, WaitReleasesTheHeldLockAndTakesItBack) {
    Semaphore s;
    Mutex m;
    std::atomic<bool> returned{false};
    std::thread waiter([&] {
        Lock hold(m);
        EXPECT_TRUE(s.wait(kInfinite, m));
        EXPECT_TRUE(heldByAnotherThread(m));
        returned = true;
    });
    // Taking the lock is possible only once the waiter has released it.
    ASSERT_TRUE(test::eventually([&] {
        if (pthread_mutex_trylock(m.nativeHandle()) != 0) return false;
        s.post();
        pthread_mutex_unlock(m.nativeHandle());
        return true;
    }));
    waiter.join();
    EXPECT_TRUE(returned);
}

extern "C" void ignoreSignal(int) {}

// A signal interrupting the wait is not a wake: a timed wait still times out,
// a wait without limit goes on until the post.
TEST(Semaphore, InterruptedWaitIsNotAWake) {
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

    for (uint32_t ms : {300u, kInfinite}) {
        Semaphore s;
        std::atomic<bool> done{false};
        std::atomic<bool> posted{false};
        bool result = false;
        bool returnedBeforePost = false;
        std::thread waiter([&] {
            result = s.wait(ms, noMutex);
            returnedBeforePost = !posted.load();
            done = true;
        });
        pthread_t handle = waiter.native_handle();
        for (int i = 0; i < 40 && !done; ++i) {
            pthread_kill(handle, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (ms == kInfinite) {
            EXPECT_FALSE(done.load());
            posted = true;
            s.post();
        }
        waiter.join();
        if (ms == kInfinite) {
            EXPECT_TRUE(result);
            EXPECT_FALSE(returnedBeforePost);
            EXPECT_FALSE(s.tryWait());
        } else {
            EXPECT_FALSE(result) << "timed wait reported a wake";
        }
    }
    sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace p2ptoolkit
