#include "toolkit/libs/base/memoryblock.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace p2ptoolkit {

namespace {
// Constant-initialised, so the pool is usable before any static constructor runs.
std::atomic<MemoryBlock*> g_pool[MemoryBlock::kPoolSlots] = {};
}  // namespace

uint32_t MemoryBlock::roundUp(uint64_t n) noexcept {
    uint64_t r = (n + (kGranule - 1)) & ~uint64_t(kGranule - 1);
    return r > UINT32_MAX ? 0 : static_cast<uint32_t>(r);
}

MemoryBlock* MemoryBlock::allocate(uint32_t size) noexcept {
    if (size == 0) size = 1;
    if (size <= kMaxPooled) {
        MemoryBlock* b = g_pool[(size - 1) / kGranule].exchange(nullptr, std::memory_order_acq_rel);
        if (b) return b;
    }
    uint32_t capacity = roundUp(size);
    if (capacity == 0) return nullptr;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    if (!buffer) return nullptr;
    MemoryBlock* b = new (std::nothrow) MemoryBlock(capacity, buffer);
    if (!b) std::free(buffer);
    return b;
}

MemoryBlock* MemoryBlock::allocateOrThrow(uint32_t size) {
    MemoryBlock* b = allocate(size);
    if (!b) gc::throwNullException();
    return b;
}

void MemoryBlock::reserve(uint64_t n) {
    if (n <= m_capacity) return;
    uint32_t capacity = roundUp(n);
    if (capacity == 0) gc::throwNullException();
    char* grown = static_cast<char*>(std::realloc(m_buffer, capacity));
    if (!grown) gc::throwNullException();
    m_buffer = grown;
    m_capacity = capacity;
}

void MemoryBlock::destroy() {
    if (m_capacity % kGranule == 0 && m_capacity >= kGranule && m_capacity <= kMaxPooled) {
        MemoryBlock* previous = g_pool[m_capacity / kGranule - 1].exchange(this, std::memory_order_acq_rel);
        delete previous;
        return;
    }
    delete this;
}

MemoryBlock::~MemoryBlock() { std::free(m_buffer); }

void MemoryBlock::releasePool() noexcept {
    for (auto& slot : g_pool) delete slot.exchange(nullptr, std::memory_order_acq_rel);
}

uint32_t MemoryBlock::pooledCount() noexcept {
    uint32_t n = 0;
    for (auto& slot : g_pool) n += slot.load(std::memory_order_acquire) != nullptr;
    return n;
}

bool MemoryBlock::isPooled(const MemoryBlock* block) noexcept {
    for (auto& slot : g_pool)
        if (slot.load(std::memory_order_acquire) == block) return true;
    return false;
}

}  // namespace p2ptoolkit
