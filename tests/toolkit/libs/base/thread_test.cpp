/*
 * Tests the Thread class through TestThread, a subclass whose main runs a given function and
 * counts its starts, and Gate, a one-shot latch that holds each body until the test opens it. Each
 * test starts threads with run and checks isRunning, id and the entries in threadManager,
 * mapThread and synchroThread while the bodies are held. It then opens the gate and joins.
 * TestThread's destructor joins with no limit, so a body still held blocks the end of its scope
 * until the gate's 30-second wait runs out. threadNames reads the kernel's per-thread names from
 * /proc so that naming can be checked.
 */
#include "toolkit/libs/base/thread.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/synchrothread.h"

namespace p2ptoolkit {
namespace {

// Join limit for threads that are expected to finish. Unlike kInfinite it is finite, so a stuck
// thread makes the test fail instead of hang.
constexpr uint32_t kLong = 30000;

// Opened once; waits return at once afterwards.
class Gate {
public:
    // The flag is set under the mutex before notify_all, so a waiter that checks the predicate
    // later still sees it. An open that comes before wait is not lost.
    void open() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Returns true once the gate is open and false if the limit passes first. The predicate form
    // also absorbs spurious wakeups.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> hold(m_mutex);
        return m_cv.wait_for(hold, limit, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    // Never reset, so one Gate gives one release only.
    bool m_open = false;
};

// A thread whose body is a function.
class TestThread : public Thread {
public:
    // synchro goes to Thread as its third argument. RegisteredWhileRunning shows that a synchro
    // thread is counted by synchroThread and named in mapThread, and a plain one is not.
    explicit TestThread(std::function<void(TestThread&)> body, const char* name = "test", bool synchro = true)
        : Thread(name, 0, synchro), m_body(std::move(body)) {}
    // Joins before Thread's own destructor runs, so a body that captures test locals by reference
    // is not still running when those locals go away.
    ~TestThread() override { join(kInfinite); }
    // starts is raised before began is set, so a test that sees began also sees the count.
    void main() override {
        ++starts;
        began = true;
        m_body(*this);
    }
    // Atomic because the new thread writes these fields while the test thread reads them.
    std::atomic<int> starts{0};
    std::atomic<bool> began{false};

private:
    std::function<void(TestThread&)> m_body;
};

// run returns once the new thread runs: it has its id and is registered,
// and main is about to begin.
TEST(Thread, RunReturnsOnceTheThreadRuns) {
    Gate release;
    TestThread t([&](TestThread&) { release.wait(); });
    EXPECT_FALSE(t.isRunning());
    // id is 0 before run and again after join; 0 marks no live thread.
    EXPECT_EQ(t.id(), 0u);
    t.run();
    EXPECT_TRUE(t.isRunning());
    ASSERT_NE(t.id(), 0u);
    // Registration is checked straight after run, with no polling, which is what the test's claim
    // rests on.
    EXPECT_EQ(threadManager->find(t.id()), &t);
    String name;
    EXPECT_TRUE(mapThread->lookup(t.id(), name));
    // run returns just before main begins, so began is polled rather than asserted.
    EXPECT_TRUE(test::eventually([&] { return t.began.load(); }));
    release.open();
    EXPECT_TRUE(t.join(kInfinite));
    EXPECT_FALSE(t.isRunning());
    EXPECT_TRUE(t.isFinished());
    EXPECT_EQ(t.id(), 0u);
}

// A created thread counts as running at once: quick repeated runs start one thread.
TEST(Thread, RepeatedRunStartsOneThread) {
    Gate release;
    TestThread t([&](TestThread&) { release.wait(); });
    t.run(true);
    EXPECT_TRUE(t.isRunning());
    // Both later calls find the thread running and start nothing, so starts stays 1 until the
    // thread finishes.
    t.run(true);
    t.run();
    release.open();
    EXPECT_TRUE(t.join(kInfinite));
    EXPECT_EQ(t.starts, 1);
    // A finished thread may run again.
    t.run();
    EXPECT_TRUE(t.join(kInfinite));
    EXPECT_EQ(t.starts, 2);
}

TEST(Thread, JoinOutcomes) {
    Gate release;
    std::atomic<int> joinFromInside{-1};
    TestThread t([&](TestThread& self) {
        // A join from inside the thread returns false instead of waiting on itself; the test reads
        // this as 0 below.
        joinFromInside = self.join(kInfinite) ? 1 : 0;
        release.wait();
    });
    // A thread that never started counts as joined for any limit.
    EXPECT_TRUE(t.join(0)) << "never started";
    EXPECT_TRUE(t.join(kInfinite)) << "never started";
    t.run();
    EXPECT_FALSE(t.join(0)) << "running";
    EXPECT_FALSE(t.join(20)) << "running";
    release.open();
    EXPECT_TRUE(t.join(kLong));
    EXPECT_EQ(joinFromInside, 0) << "from inside the thread";
    EXPECT_TRUE(t.join(0)) << "finished";
    EXPECT_TRUE(t.join(kInfinite)) << "finished";
}

TEST(Thread, MainThatThrowsStillEnds) {
    const uint32_t before = synchroThread->count();
    testing::internal::CaptureStderr();
    {
        // The exception escapes main; Thread catches it, prints the message checked below with the
        // thread's name, and still ends the thread.
        TestThread t([](TestThread&) { throw 42; }, "thrower", true);
        t.run();
        EXPECT_TRUE(t.join(kLong));
        EXPECT_TRUE(t.isFinished());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caught an exception in main of Thread thrower\n");
    // The synchro count returns to its earlier value even though main threw.
    EXPECT_EQ(synchroThread->count(), before);
}

TEST(Thread, RegisteredWhileRunning) {
    Gate release, inside;
    std::atomic<Thread*> current{nullptr};
    TestThread synchro(
        [&](TestThread&) {
            current = Thread::current();
            inside.open();
            release.wait();
        },
        "registered", true);
    TestThread plain([&](TestThread&) { release.wait(); }, "plain", false);
    const uint32_t synchroBefore = synchroThread->count();
    synchro.run();
    plain.run();
    ASSERT_TRUE(inside.wait());
    EXPECT_EQ(current.load(), &synchro);
    // On the test's own thread, current returns null.
    EXPECT_EQ(Thread::current(), nullptr);
    EXPECT_EQ(threadManager->find(synchro.id()), &synchro);
    EXPECT_EQ(threadManager->find(plain.id()), &plain);
    String name;
    EXPECT_TRUE(mapThread->lookup(synchro.id(), name));
    EXPECT_EQ(name, "registered");
    // A non-synchro thread is found by threadManager but has no mapThread entry.
    EXPECT_FALSE(mapThread->lookup(plain.id(), name));
    EXPECT_EQ(synchroThread->count(), synchroBefore + 1);
    // The ids are saved because id() returns 0 after join.
    const uint32_t synchroId = synchro.id(), plainId = plain.id();
    release.open();
    ASSERT_TRUE(synchro.join(kLong));
    ASSERT_TRUE(plain.join(kLong));
    EXPECT_EQ(threadManager->find(synchroId), nullptr);
    EXPECT_EQ(threadManager->find(plainId), nullptr);
    EXPECT_FALSE(mapThread->lookup(synchroId, name));
    EXPECT_EQ(synchroThread->count(), synchroBefore);
}

// Collects the name of each thread of this process from /proc/self/task/<tid>/comm. If /proc
// cannot be opened it returns an empty set, so the caller's check fails instead of crashing.
std::set<std::string> threadNames() {
    std::set<std::string> names;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        // Skips the . and .. entries.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) names.insert(name);
    }
    ::closedir(dir);
    return names;
}

TEST(Thread, NamesAreVisibleToTheSystem) {
    Gate release;
    // A 15-byte name fits the kernel's name limit as it is. The longer name is cut to its first 15
    // bytes.
    TestThread exact([&](TestThread&) { release.wait(); }, "xmlrpc-serv-con");
    TestThread longer([&](TestThread&) { release.wait(); }, "a-name-of-twenty-bytes");
    exact.run();
    longer.run();
    std::set<std::string> names;
    // The name is set right after the thread starts: allow it a moment.
    test::eventually([&] {
        names = threadNames();
        return names.count("xmlrpc-serv-con") && names.count("a-name-of-twent");
    });
    EXPECT_EQ(names.count("xmlrpc-serv-con"), 1u);
    EXPECT_EQ(names.count("a-name-of-twent"), 1u);  // the first 15 bytes
    release.open();
}

TEST(Thread, SignalCutsAWaitShort) {
    std::atomic<int> result{-1};
    // waitSignal with noMutex returns true when a signal ends the wait.
    TestThread t([&](TestThread& self) { result = self.waitSignal(kInfinite, noMutex) ? 1 : 0; });
    t.run();
    // A signal made before the wait began is lost: repeat until one lands.
    EXPECT_TRUE(test::eventually([&] {
        t.signal();
        // join(1) returns true only after the body has returned, which means one signal landed
        // inside the wait.
        return t.join(1);
    }));
    EXPECT_EQ(result, 1);
    // A zero-limit wait returns false here: the signals sent earlier do not stay pending for a
    // later wait.
    EXPECT_FALSE(t.waitSignal(0, noMutex));
}

// A thread may delete its own Thread object: its last steps do not touch it.
class SelfDeleting : public Thread {
public:
    explicit SelfDeleting(std::atomic<bool>* deleted) : Thread("self-deleting", 0, true), m_deleted(deleted) {}
    void main() override {
        // The pointer is copied to a local first, because m_deleted is gone once delete this runs.
        std::atomic<bool>* deleted = m_deleted;
        delete this;
        deleted->store(true);
    }

private:
    std::atomic<bool>* m_deleted;
};

TEST(Thread, ThreadThatDeletesItself) {
    std::atomic<bool> deleted{false};
    const uint32_t synchroBefore = synchroThread->count();
    (new SelfDeleting(&deleted))->run(true);  // the object may be gone as soon as run returns
    ASSERT_TRUE(test::eventually([&] { return deleted.load(); }));
    // Its procedure still ends normally and unregisters the thread.
    EXPECT_TRUE(test::eventually([&] { return synchroThread->count() == synchroBefore; }));
    // The count must drop to 0, so this test assumes that no other Thread objects are alive at
    // this point.
    EXPECT_TRUE(test::eventually([&] { return threadManager->count() == 0; }));
}

TEST(Thread, MainThreadRecord) {
    test::LogCapture log;
    MainThread& record = threadManager->mainThread();
    EXPECT_EQ(record.name(), "MainThread");
    EXPECT_TRUE(record.isSynchro());
    EXPECT_FALSE(record.isRunning());
    // main on this record only logs an error; the record is never run as a thread.
    record.main();
    EXPECT_TRUE(log.contains("ERROR MainThread.main NEVER CALL ME"));
}

}  // namespace
}  // namespace p2ptoolkit
