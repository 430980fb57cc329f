// The lock interface and its implementations. Every blocking call of the
// toolkit takes the caller's IMutex, releases it while blocked and takes it
// back before returning; callers that hold no lock pass `noMutex`.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace p2ptoolkit {

class IMutex {
public:
    constexpr IMutex() noexcept = default;
    virtual ~IMutex() = default;
    virtual void lock() noexcept = 0;
    virtual void unlock() noexcept = 0;
    // The system lock behind this object, or null when it has none.
    virtual pthread_mutex_t* nativeHandle() noexcept = 0;

protected:
    IMutex(const IMutex&) noexcept = default;
    IMutex& operator=(const IMutex&) noexcept = default;
};

// A recursive lock: the owning thread may take it again; each lock needs its unlock.
class Mutex : public IMutex {
public:
    constexpr Mutex() noexcept = default;
    ~Mutex() override;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() noexcept override;
    void unlock() noexcept override;
    pthread_mutex_t* nativeHandle() noexcept override { return &m_mutex; }

private:
    pthread_mutex_t m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// The same recursive lock, as the lock policy of containers. A copy is a new,
// unlocked lock (a copied container gets a lock of its own); assigning leaves
// the lock as it is.
class InternalMutex : public IMutex {
public:
    constexpr InternalMutex() noexcept = default;
    constexpr InternalMutex(const InternalMutex&) noexcept : IMutex() {}
    InternalMutex& operator=(const InternalMutex&) noexcept { return *this; }
    ~InternalMutex() override;

    void lock() noexcept override;
    void unlock() noexcept override;
    pthread_mutex_t* nativeHandle() noexcept override { return &m_mutex; }

private:
    pthread_mutex_t m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// A recursive lock that reports no native handle.
class CriticalSection : public IMutex {
public:
    constexpr CriticalSection() noexcept = default;
    ~CriticalSection() override;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void lock() noexcept override;
    void unlock() noexcept override;
    pthread_mutex_t* nativeHandle() noexcept override { return nullptr; }

private:
    pthread_mutex_t m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// Does nothing: the lock policy of containers that their owner serialises,
// and the caller's lock of waits made without one.
class NoMutex : public IMutex {
public:
    constexpr NoMutex() noexcept = default;
    constexpr NoMutex(const NoMutex&) noexcept : IMutex() {}
    NoMutex& operator=(const NoMutex&) noexcept { return *this; }

    void lock() noexcept override {}
    void unlock() noexcept override {}
    pthread_mutex_t* nativeHandle() noexcept override { return nullptr; }
};

// The process-wide NoMutex. Constant-initialised and never destroyed, so it
// serves from before the first static constructor to after the last destructor.
extern NoMutex& noMutex;

// Holds a lock for a scope.
class Lock {
public:
    explicit Lock(IMutex& mutex) noexcept : m_mutex(mutex) { m_mutex.lock(); }
    ~Lock() { m_mutex.unlock(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    IMutex& m_mutex;
};

// Releases a held lock for a scope and takes it back at the end.
class Unlock {
public:
    explicit Unlock(IMutex& mutex) noexcept : m_mutex(mutex) { m_mutex.unlock(); }
    ~Unlock() { m_mutex.lock(); }
    Unlock(const Unlock&) = delete;
    Unlock& operator=(const Unlock&) = delete;

private:
    IMutex& m_mutex;
};

// Releases `held`, sleeps `ms` milliseconds and takes `held` back.
void sleepUnlocked(uint32_t ms, IMutex& held) noexcept;

}  // namespace p2ptoolkit
