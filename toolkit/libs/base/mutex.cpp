#include "toolkit/libs/base/mutex.h"

#include <cerrno>
#include <ctime>

namespace p2ptoolkit {

namespace {
// A union's member is not destroyed with it: noMutex outlives every static.
union NoMutexStorage {
    constexpr NoMutexStorage() noexcept : mutex() {}
    ~NoMutexStorage() {}
    NoMutex mutex;
};
constinit NoMutexStorage g_noMutex;
}  // namespace

constinit NoMutex& noMutex = g_noMutex.mutex;

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }
void Mutex::lock() noexcept { pthread_mutex_lock(&m_mutex); }
void Mutex::unlock() noexcept { pthread_mutex_unlock(&m_mutex); }

InternalMutex::~InternalMutex() { pthread_mutex_destroy(&m_mutex); }
void InternalMutex::lock() noexcept { pthread_mutex_lock(&m_mutex); }
void InternalMutex::unlock() noexcept { pthread_mutex_unlock(&m_mutex); }

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&m_mutex); }
void CriticalSection::lock() noexcept { pthread_mutex_lock(&m_mutex); }
void CriticalSection::unlock() noexcept { pthread_mutex_unlock(&m_mutex); }

void sleepUnlocked(uint32_t ms, IMutex& held) noexcept {
    held.unlock();
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    held.lock();
}

}  // namespace p2ptoolkit
