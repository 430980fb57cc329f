#include "toolkit/libs/base/mutex.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"

namespace p2ptoolkit {
namespace {

// Whether another thread could take the lock now (needs a native handle).
bool freeForOtherThread(IMutex& m) {
    bool taken = false;
    std::thread other([&] {
        if (pthread_mutex_trylock(m.nativeHandle()) == 0) {
            taken = true;
            pthread_mutex_unlock(m.nativeHandle());
        }
    });
    other.join();
    return taken;
}

TEST(Mutex, RecursiveForTheOwnerAndHeldUntilTheLastUnlock) {
    Mutex mutex;
    InternalMutex internal;
    for (IMutex* m : {static_cast<IMutex*>(&mutex), static_cast<IMutex*>(&internal)}) {
        ASSERT_NE(m->nativeHandle(), nullptr);
        m->lock();
        m->lock();
        EXPECT_FALSE(freeForOtherThread(*m));
        m->unlock();
        EXPECT_FALSE(freeForOtherThread(*m));
        m->unlock();
        EXPECT_TRUE(freeForOtherThread(*m));
    }
}

TEST(Mutex, EveryKindExcludesOtherThreads) {
    std::vector<std::unique_ptr<IMutex>> locks;
    locks.emplace_back(new Mutex);
    locks.emplace_back(new InternalMutex);
    locks.emplace_back(new CriticalSection);
    for (auto& lock : locks) {
        long counter = 0;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 10000; ++i) {
                    Lock hold(*lock);
                    Lock again(*lock);  // recursive
                    ++counter;
                }
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(counter, 40000);
    }
}

TEST(Mutex, NativeHandles) {
    CriticalSection cs;
    NoMutex none;
    EXPECT_EQ(cs.nativeHandle(), nullptr);
    EXPECT_EQ(none.nativeHandle(), nullptr);
    EXPECT_EQ(noMutex.nativeHandle(), nullptr);
    noMutex.lock();
    noMutex.lock();
    noMutex.unlock();
}

TEST(Mutex, ACopiedInternalMutexIsALockOfItsOwn) {
    InternalMutex a;
    a.lock();
    InternalMutex b(a);
    EXPECT_TRUE(freeForOtherThread(b));
    EXPECT_FALSE(freeForOtherThread(a));
    a.unlock();
}

TEST(Mutex, SleepUnlockedLetsOthersTakeTheLock) {
    Mutex mutex;
    std::atomic<bool> entered{false};
    mutex.lock();
    std::thread other([&] {
        Lock hold(mutex);
        entered = true;
    });
    bool ok = test::eventually([&] {
        sleepUnlocked(2, mutex);
        return entered.load();
    });
    EXPECT_TRUE(ok);
    EXPECT_FALSE(freeForOtherThread(mutex));  // held again afterwards
    mutex.unlock();
    other.join();
}

}  // namespace
}  // namespace p2ptoolkit
