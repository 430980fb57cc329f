// p2ptoolkit::Thread: the base of every thread the toolkit starts. A subclass
// implements `main`; `run` starts it and by default returns once it runs;
// `join` waits for its end with a time-out.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/semaphore.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class ThreadPrivate;

class Thread {
public:
    // Stack size of every toolkit thread: 1 MiB, four times that in sanitiser
    // builds, whose frames are larger.
    static constexpr size_t kStackSize = 1024 * 1024;

    // `synchro`: register the thread by name (its log lines carry the name)
    // and have the exit wait for it. `n` is accepted and has no effect.
    explicit Thread(const String& name, int n = 0, bool synchro = false);
    // Waits for the thread to end (without limit) first.
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // The thread's body.
    virtual void main() = 0;

    // Starts the thread unless it runs already (a thread that was created and
    // has not finished counts as running). Unless `noWait`, returns once the
    // new thread runs.
    void run(bool noWait = false);
    // From another thread: true once the thread has finished or when it never
    // started; false when it still runs after `ms` milliseconds (kInfinite: no
    // limit). From the thread itself: false at once.
    bool join(uint32_t ms);
    // Waits up to `ms` for `signal`, releasing `callerLock` meanwhile; false on time-out.
    bool waitSignal(uint32_t ms, IMutex& callerLock);
    // Wakes every `waitSignal` in progress (a signal with nobody waiting is lost).
    void signal();

    const String& name() const noexcept { return m_name; }
    bool isSynchro() const noexcept { return m_synchro; }
    // Created and not finished.
    bool isRunning() const;
    bool isFinished() const;
    // The system thread id while the thread runs, else 0.
    uint32_t id() const;

    // The Thread whose procedure runs on the calling thread, else null.
    static Thread* current() noexcept;
    // The calling thread's system id (gettid).
    static uint32_t currentId() noexcept;

private:
    static void* procedure(void* start);

    String m_name;
    bool m_synchro;
    gc::Ptr<ThreadPrivate> m_private;
};

// Gives thread `id` the name debuggers and /proc show (at most 15 bytes kept).
void setDebuggerThreadName(uint32_t id, const char* name) noexcept;

}  // namespace p2ptoolkit
