// Reference-counted heap buffers, recycled through a lock-free pool of one
// idle block per 64-byte size class (64 .. 8192 bytes).
#pragma once

#include <cstdint>

#include "toolkit/libs/base/gcobject.h"

namespace p2ptoolkit {

class MemoryBlock : public gc::ObjectDelete {
public:
    static constexpr uint32_t kGranule = 64;
    static constexpr uint32_t kPoolSlots = 128;
    static constexpr uint32_t kMaxPooled = kGranule * kPoolSlots;  // 8192

    // A block with count 0 and room for at least `size` bytes (size >= 1), or
    // null when no memory could be had. The bytes are not initialised.
    static MemoryBlock* allocate(uint32_t size) noexcept;
    // Like allocate, but raises NullException instead of returning null.
    static MemoryBlock* allocateOrThrow(uint32_t size);
    // Empties the pool (at exit).
    static void releasePool() noexcept;
    // Number of idle blocks held by the pool (for tests and diagnostics).
    static uint32_t pooledCount() noexcept;
    static bool isPooled(const MemoryBlock* block) noexcept;

    // Grows the buffer to `n` rounded up to 64 when n exceeds the capacity.
    // Raises NullException, leaving the block unchanged, when it cannot.
    void reserve(uint64_t n);

    uint32_t capacity() const noexcept { return m_capacity; }
    char* buffer() const noexcept { return m_buffer; }

    void destroy() override;
    const char* className() const override { return "MemoryBlock"; }
    ~MemoryBlock() override;

    // `n` rounded up to a multiple of 64; 0 when the result does not fit 32 bits.
    static uint32_t roundUp(uint64_t n) noexcept;

private:
    MemoryBlock(uint32_t capacity, char* buffer) noexcept : m_capacity(capacity), m_buffer(buffer) {}

    uint32_t m_capacity;
    char* m_buffer;
};

}  // namespace p2ptoolkit
