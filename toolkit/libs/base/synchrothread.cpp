#include "toolkit/libs/base/synchrothread.h"

#include <cinttypes>
#include <cstdio>

#include "toolkit/libs/base/console.h"
#include "toolkit/libs/base/deadline.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit {

constinit ThreadManager* threadManager = nullptr;
constinit MapThread* mapThread = nullptr;
constinit SynchroThread* synchroThread = nullptr;

MainThread::~MainThread() = default;

void MainThread::main() { log(kLogError, "MainThread", "main", "NEVER CALL ME"); }

bool MapThread::lookup(uint32_t id, String& name) const {
    LiveThread live;
    if (!m_threads.lookup(id, live)) return false;
    name = live.name;
    return true;
}

ThreadManager::~ThreadManager() = default;

String ThreadManager::currentThreadName() {
    const uint32_t id = Thread::currentId();
    String name;
    if (MapThread* map = mapThread; map && map->lookup(id, name)) return name;
    return String::fromUInt(id);
}

void ThreadManager::addThread(uint32_t id, Thread* thread) {
    Lock hold(m_lock);
    m_threads[id] = thread;
}

void ThreadManager::removeCurrentThread() {
    const uint32_t id = Thread::currentId();
    Lock hold(m_lock);
    if (m_threads.erase(id) == 0)
        std::printf("ThreadManager::removeCurrentThread(): unable to retrieve thread %lld\n",
                    static_cast<long long>(id));
}

void ThreadManager::registerThreadName(uint32_t id, Thread* thread) {
    if (mapThread) mapThread->registerThread(id, thread);
}

void ThreadManager::unregisterThreadName(uint32_t id) {
    if (mapThread) mapThread->unregisterThread(id);
}

Thread* ThreadManager::find(uint32_t id) {
    Lock hold(m_lock);
    auto it = m_threads.find(id);
    return it == m_threads.end() ? nullptr : it->second;
}

uint32_t ThreadManager::count() {
    Lock hold(m_lock);
    return static_cast<uint32_t>(m_threads.size());
}

void SynchroThread::increment() {
    Lock hold(m_lock);
    ++m_count;
}

void SynchroThread::decrement() {
    Lock hold(m_lock);
    if (m_count > 0) --m_count;
    if (m_count == 0 && m_waiting) m_semaphore.post();
}

uint32_t SynchroThread::count() {
    Lock hold(m_lock);
    return m_count;
}

bool SynchroThread::waitAll() {
    Lock hold(m_lock);
    if (m_count == 0) return true;
    m_waiting = true;
    // A post left by an earlier wait does not end this one early: the count decides.
    const int64_t deadline = deadlineAfter(m_timeout);
    while (m_count != 0) {
        const uint32_t left = timeLeftAtMost(deadline, m_timeout);
        if (left == 0 || !m_semaphore.wait(left, m_lock)) break;
    }
    m_waiting = false;
    return m_count == 0;
}

bool SynchroThread::waitAtExit() noexcept {
    try {
        if (waitAll()) return true;
        std::fprintf(stderr, "SynchroThread::~SynchroThread\tcannot wait for all threads termination for: %ds\n",
                     static_cast<int>(m_timeout / 1000));
        std::fprintf(stderr, "got %d remaining threads\nSurvivors:\n", static_cast<int>(count()));
        if (mapThread) {
            MapThread::Map survivors = mapThread->snapshot();
            for (const auto& item : survivors) {
                std::fprintf(stderr, " * %s\n", item.value.name.c_str());
                String line = " * " + item.value.name;
                outputDebugString(line.c_str());
            }
        }
        std::fflush(stderr);
    } catch (...) {
        std::fprintf(stderr, "execption caught during SynchroThread::~SynchroThread()\n");
    }
    return false;
}

}  // namespace p2ptoolkit
