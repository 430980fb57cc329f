#include "toolkit/libs/base/memory.h"

#include <cstring>

namespace p2ptoolkit {

Memory::Memory(Memory&& other) noexcept
    : m_block(std::move(other.m_block)), m_data(other.m_data), m_size(other.m_size) {
    other.m_data = nullptr;
    other.m_size = 0;
}

Memory& Memory::operator=(Memory&& other) noexcept {
    if (this != &other) {
        m_block = std::move(other.m_block);
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

Memory::Memory(const String& s) noexcept
    : m_block(s.block()), m_data(const_cast<char*>(s.data())), m_size(s.length()) {}

Memory& Memory::operator=(const String& s) noexcept {
    m_block = s.block();
    m_data = const_cast<char*>(s.data());
    m_size = s.length();
    return *this;
}

Memory Memory::slice(uint32_t start, uint32_t n) const noexcept {
    Memory m(*this);
    m.m_data = m_data + start;
    m.m_size = n;
    return m;
}

char* Memory::reserveAppend(uint32_t n) {
    uint64_t need = uint64_t(m_size) + n + 1;
    if (need > UINT32_MAX - (MemoryBlock::kGranule - 1)) gc::throwNullException();
    if (m_block && m_block->refCount() < 2 && m_data == m_block->buffer()) {
        uint32_t capacity = m_block->capacity();
        if (!(m_size < capacity && capacity - m_size > n)) {
            m_block->reserve(need);
            m_data = m_block->buffer();
        }
        return m_data + m_size;
    }
    gc::Ptr<MemoryBlock> fresh(MemoryBlock::allocateOrThrow(static_cast<uint32_t>(need)));
    if (m_size) std::memcpy(fresh->buffer(), m_data, m_size);
    m_data = fresh->buffer();
    m_block = std::move(fresh);
    return m_data + m_size;
}

void Memory::append(const void* p, uint32_t n) {
    if (n == 0) return;
    const char* src = static_cast<const char*>(p);
    // The source may lie in our own buffer, which the reservation can move:
    // holding a second reference makes the reservation copy instead.
    gc::Ptr<MemoryBlock> keep;
    if (m_block && src >= m_block->buffer() && src < m_block->buffer() + m_block->capacity()) keep = m_block;
    char* dst = reserveAppend(n);
    std::memcpy(dst, src, n);
    m_size += n;
}

void Memory::fill(uint32_t n, uint8_t byte) {
    if (n == 0) return;
    char* dst = reserveAppend(n);
    std::memset(dst, byte, n);
    m_size += n;
}

void Memory::append(const Memory& other) {
    if (other.m_size == 0) return;
    if (m_size == 0) {
        *this = Memory(other);
        return;
    }
    Memory keep(other);
    append(keep.m_data, keep.m_size);
}

void Memory::appendConcat(const Memory& a, const Memory& b) {
    uint64_t total = uint64_t(a.m_size) + b.m_size;
    if (total == 0) return;
    if (total > UINT32_MAX) gc::throwNullException();
    Memory ka(a), kb(b);  // either may be this Memory
    char* dst = reserveAppend(static_cast<uint32_t>(total));
    if (ka.m_size) std::memcpy(dst, ka.m_data, ka.m_size);
    if (kb.m_size) std::memcpy(dst + ka.m_size, kb.m_data, kb.m_size);
    m_size += static_cast<uint32_t>(total);
}

void Memory::resize(uint32_t n) {
    if (n > m_size) reserveAppend(n - m_size);
    m_size = n;
}

void Memory::clear() noexcept {
    m_block.release();
    m_data = nullptr;
    m_size = 0;
}

bool Memory::operator==(const Memory& other) const noexcept {
    return m_size == other.m_size && (m_size == 0 || std::memcmp(m_data, other.m_data, m_size) == 0);
}

Memory concat(const Memory& a, const Memory& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    Memory m;
    m.appendConcat(a, b);
    return m;
}

}  // namespace p2ptoolkit
