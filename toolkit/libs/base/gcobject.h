// Intrusive reference counting: gc::Object is the base of every shared,
// heap-living toolkit object and gc::Ptr<T> the only owner type.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace p2ptoolkit::gc {

// Raises NullException; the one place a null Ptr or a failed allocation ends.
[[noreturn]] void throwNullException();

class Object {
public:
    Object() noexcept : m_count(0) {}
    // A copy is a new object: it starts with no owner.
    Object(const Object&) noexcept : m_count(0) {}
    Object& operator=(const Object&) noexcept { return *this; }

    // Runs once, when the last Ptr lets go.
    virtual void destroy() = 0;
    virtual const char* className() const = 0;
    virtual ~Object() = default;

    void addRef() noexcept { m_count.fetch_add(1, std::memory_order_relaxed); }
    // Returns the count after the decrement.
    int32_t releaseRef() noexcept { return m_count.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t refCount() const noexcept { return m_count.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_count;
};

// Destroyed by deleting it: the usual case.
class ObjectDelete : public Object {
public:
    void destroy() override { delete this; }
};

template <class T>
class Ptr {
public:
    Ptr() noexcept : m_ptr(nullptr) {}
    Ptr(std::nullptr_t) noexcept : m_ptr(nullptr) {}
    Ptr(T* raw) noexcept : m_ptr(raw) { acquire(m_ptr); }
    Ptr(const Ptr& other) noexcept : m_ptr(other.m_ptr) { acquire(m_ptr); }
    Ptr(Ptr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& other) noexcept : m_ptr(other.get()) {
        acquire(m_ptr);
    }

    ~Ptr() { drop(m_ptr); }

    // The new object is counted before the old one is released, so that
    // `p = p->next`, where only the old object keeps the new one alive, is safe.
    Ptr& operator=(const Ptr& other) noexcept { return assign(other.m_ptr); }
    Ptr& operator=(T* raw) noexcept { return assign(raw); }
    Ptr& operator=(Ptr&& other) noexcept {
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            drop(old);
        }
        return *this;
    }
    Ptr& operator=(std::nullptr_t) noexcept {
        release();
        return *this;
    }

    // Counts the held object once more (after a raw pointer was stored directly).
    void addRef() noexcept { acquire(m_ptr); }
    void release() noexcept {
        T* old = m_ptr;
        m_ptr = nullptr;
        drop(old);
    }

    T* operator->() const {
        if (!m_ptr) throwNullException();
        return m_ptr;
    }
    T& operator*() const {
        if (!m_ptr) throwNullException();
        return *m_ptr;
    }
    T* get() const noexcept { return m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }
    bool isNull() const noexcept { return m_ptr == nullptr; }

    friend bool operator==(const Ptr& a, const Ptr& b) noexcept { return a.m_ptr == b.m_ptr; }
    friend bool operator==(const Ptr& a, std::nullptr_t) noexcept { return a.m_ptr == nullptr; }

private:
    static void acquire(T* p) noexcept {
        if (p) p->addRef();
    }
    static void drop(T* p) noexcept {
        if (p && p->releaseRef() == 0) p->destroy();
    }
    Ptr& assign(T* raw) noexcept {
        if (raw != m_ptr) {
            acquire(raw);
            T* old = m_ptr;
            m_ptr = raw;
            drop(old);
        }
        return *this;
    }

    T* m_ptr;
};

}  // namespace p2ptoolkit::gc
