#include "toolkit/libs/base/thread.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "toolkit/libs/base/clock.h"
#include "toolkit/libs/base/condition.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/synchrothread.h"

namespace p2ptoolkit {

// The state of one Thread, shared by the Thread object and its running
// procedure: the procedure's last steps never touch the Thread object itself,
// so a thread may even delete its own Thread from inside `main`.
class ThreadPrivateBase : public gc::ObjectDelete {
public:
    Mutex mutex;
    bool running = false;   // created and not finished
    bool finished = false;  // ended since it was last started
    Condition signal;
};

class ThreadPrivate : public ThreadPrivateBase {
public:
    const char* className() const override { return "ThreadPrivate"; }

    pthread_t handle{};
    bool hasHandle = false;  // a system thread was created and has not finished
    uint32_t id = 0;         // while the procedure runs
    size_t stackSize = Thread::kStackSize;
    // Counts the starts, so that `run` knows when the thread it created runs.
    uint64_t starts = 0;
    Condition started;
    Condition finishedCondition;
};

namespace {

thread_local Thread* t_current = nullptr;

// What the new thread receives: everything its procedure needs after `main`.
struct StartRecord {
    Thread* thread;
    gc::Ptr<ThreadPrivate> state;
    String name;
    bool synchro;
};

size_t stackSize(size_t wanted) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return wanted * 4;  // the sanitisers' frames are larger
#else
    return wanted;
#endif
}

}  // namespace

Thread::Thread(const String& name, int, bool synchro)
    : m_name(name), m_synchro(synchro), m_private(new ThreadPrivate) {}

Thread::~Thread() {
    join(kInfinite);
    m_private.release();
}

uint32_t Thread::currentId() noexcept { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

Thread* Thread::current() noexcept { return t_current; }

bool Thread::isRunning() const {
    Lock hold(m_private->mutex);
    return m_private->running;
}

bool Thread::isFinished() const {
    Lock hold(m_private->mutex);
    return m_private->finished;
}

uint32_t Thread::id() const {
    Lock hold(m_private->mutex);
    return m_private->id;
}

void Thread::run(bool noWait) {
    ThreadPrivate& p = *m_private;
    Lock hold(p.mutex);
    if (p.running) return;

    auto* start = new StartRecord{this, m_private, String::copy(m_name.view()), m_synchro};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackSize(p.stackSize));
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    const uint64_t startsBefore = p.starts;
    int rc = pthread_create(&p.handle, &attributes, &Thread::procedure, start);
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        delete start;
        log(kLogError, "Thread", "run", "unable to create the Thread");
        return;
    }
    // Running from now on: a second `run` before the new thread gets going
    // does not start another one, and the exit wait counts it already.
    p.hasHandle = true;
    p.running = true;
    p.finished = false;
    if (m_synchro && synchroThread) synchroThread->increment();
    if (noWait) return;
    while (p.starts == startsBefore) p.started.wait(kInfinite, p.mutex);
}

bool Thread::join(uint32_t ms) {
    ThreadPrivate& p = *m_private;
    Lock hold(p.mutex);
    if (p.running && p.id != 0 && p.id == currentId()) return false;
    const int64_t deadline = deadlineAfter(ms);
    for (;;) {
        if (!p.running) return true;
        if (!p.finishedCondition.wait(timeLeftAtMost(deadline, kInfinite), p.mutex)) return !p.running;
    }
}

bool Thread::waitSignal(uint32_t ms, IMutex& callerLock) { return m_private->signal.wait(ms, callerLock); }

void Thread::signal() { m_private->signal.notifyAll(); }

void* Thread::procedure(void* argument) {
    StartRecord* start = static_cast<StartRecord*>(argument);
    Thread* const self = start->thread;
    const gc::Ptr<ThreadPrivate> state = std::move(start->state);
    const String name = start->name;
    const bool synchro = start->synchro;
    delete start;
    ThreadPrivate& p = *state;
    const uint32_t id = currentId();

    // Registered and named before `run` learns that the thread runs, so that
    // a thread that runs is always known by name. (A synchro thread is
    // counted by `run` itself, from its creation.)
    t_current = self;
    if (threadManager) {
        threadManager->addThread(id, self);
        if (synchro) threadManager->registerThreadName(id, self);
    }
    setDebuggerThreadName(id, name.c_str());

    // Running; `run` waits for this holding the thread's lock until its wait
    // releases it, so the notification cannot be lost.
    p.mutex.lock();
    p.running = true;
    p.finished = false;
    p.id = id;
    ++p.starts;
    p.started.notifyAll();
    p.mutex.unlock();

    // The body.
    try {
        self->main();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        std::fprintf(stderr, "caught an exception in main of Thread %s\n", name.c_str());
    }

    // Unregistered.
    if (threadManager) threadManager->removeCurrentThread();
    t_current = nullptr;

    // Finished, under the thread's lock; joiners wake once it is released.
    p.mutex.lock();
    p.running = false;
    p.finished = true;
    p.id = 0;
    p.hasHandle = false;
    if (synchro) {
        if (threadManager) threadManager->unregisterThreadName(id);
        if (synchroThread) synchroThread->decrement();
    }
    p.finishedCondition.notifyAll();
    p.mutex.unlock();
    return nullptr;
}

void setDebuggerThreadName(uint32_t id, const char* name) noexcept {
    char shortName[16];
    std::strncpy(shortName, name ? name : "", sizeof shortName - 1);
    shortName[sizeof shortName - 1] = 0;
    if (id == Thread::currentId()) {
        pthread_setname_np(pthread_self(), shortName);
        return;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", id);
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    ssize_t ignored = ::write(fd, shortName, std::strlen(shortName));
    (void)ignored;
    ::close(fd);
}

}  // namespace p2ptoolkit
