// The process-wide thread registries:
// - `threadManager`: every toolkit thread by system id, and the MainThread
//   record of the process's first thread;
// - `mapThread`: id to name of the "synchro" threads, which gives log lines
//   their thread names;
// - `synchroThread`: the count of synchro threads running, which the exit
//   waits for (5000 ms) before naming the survivors on standard error.
// They are built and destroyed with the toolkit's other statics (statics.h).
#pragma once

#include <cstdint>
#include <map>

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/base/thread.h"

namespace p2ptoolkit {

// Stands for the process's first thread; never started.
class MainThread : public Thread {
public:
    MainThread() : Thread("MainThread", 0, true) {}
    ~MainThread() override;
    void main() override;
};

struct LiveThread {
    String name;
    Thread* thread = nullptr;
};

class MapThread : public gc::ObjectDelete {
public:
    using Map = Dict<unsigned, LiveThread, InternalMutex>;

    void registerThread(uint32_t id, Thread* thread) { m_threads.set(id, LiveThread{thread->name(), thread}); }
    void unregisterThread(uint32_t id) { m_threads.remove(id); }
    // The registered name of thread `id`; false when it has none.
    bool lookup(uint32_t id, String& name) const;
    // A copy that can be read while threads come and go.
    Map snapshot() const { return m_threads; }
    uint32_t size() const { return m_threads.size(); }

    const char* className() const override { return "MapThread"; }

private:
    Map m_threads;
};

class ThreadManager {
public:
    ThreadManager() = default;
    ~ThreadManager();
    ThreadManager(const ThreadManager&) = delete;
    ThreadManager& operator=(const ThreadManager&) = delete;

    // The name registered in `mapThread` for the calling thread, else its
    // system id in decimal.
    static String currentThreadName();

    // Records `thread` under the calling thread's id.
    void addThread(uint32_t id, Thread* thread);
    // Forgets the calling thread; an id not recorded is reported on standard output.
    void removeCurrentThread();
    // mapThread[id] = {thread's name, thread}.
    void registerThreadName(uint32_t id, Thread* thread);
    void unregisterThreadName(uint32_t id);

    Thread* find(uint32_t id);
    // Threads recorded now.
    uint32_t count();
    MainThread& mainThread() noexcept { return m_mainThread; }

private:
    MainThread m_mainThread;
    CriticalSection m_lock;
    std::map<uint32_t, Thread*> m_threads;
};

class SynchroThread {
public:
    static constexpr uint32_t kTimeout = 5000;

    SynchroThread() = default;
    SynchroThread(const SynchroThread&) = delete;
    SynchroThread& operator=(const SynchroThread&) = delete;

    void increment();
    // When the count reaches 0 while `waitAll` waits, wakes it.
    void decrement();
    // Waits up to the time-out for the count to reach 0; true when it did.
    bool waitAll();
    uint32_t count();

    // The exit step: `waitAll`, and when threads remain, the survivor report
    // on standard error (and each survivor to the debugger output). True when
    // no synchro thread remains.
    bool waitAtExit() noexcept;

private:
    Semaphore m_semaphore;
    uint32_t m_count = 0;
    bool m_waiting = false;
    InternalMutex m_lock;
    uint32_t m_timeout = kTimeout;
};

// Set while the statics hold them (null before they are built and after they
// are destroyed); threads that survive the exit wait keep them alive.
extern ThreadManager* threadManager;
extern MapThread* mapThread;
extern SynchroThread* synchroThread;

}  // namespace p2ptoolkit
