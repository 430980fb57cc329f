// p2ptoolkit::Memory: the byte-buffer value handed between IO layers. A view
// (block, data, size) that shares its MemoryBlock and copies only on write.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/memoryblock.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class Memory {
public:
    Memory() noexcept : m_data(nullptr), m_size(0) {}
    Memory(const Memory&) noexcept = default;
    Memory(Memory&& other) noexcept;
    Memory& operator=(const Memory&) noexcept = default;
    Memory& operator=(Memory&& other) noexcept;
    // A view of the String's bytes, sharing its block.
    explicit Memory(const String& s) noexcept;
    Memory& operator=(const String& s) noexcept;
    // A view of bytes the Memory does not own.
    Memory(const void* p, uint32_t n) noexcept : m_data(static_cast<char*>(const_cast<void*>(p))), m_size(n) {}

    // Views, sharing the block; the caller guarantees start + n <= size.
    Memory slice(uint32_t start, uint32_t n) const noexcept;
    Memory subFrom(uint32_t n) const noexcept { return slice(n, m_size - n); }

    // Where n more bytes are to be written, with room for one byte more; the
    // size is unchanged. Raises NullException, changing nothing, on failure.
    char* reserveAppend(uint32_t n);
    void append(const void* p, uint32_t n);
    void fill(uint32_t n, uint8_t byte);
    void append(const Memory& other);
    void appendConcat(const Memory& a, const Memory& b);
    void resize(uint32_t n);
    void clear() noexcept;

    char* data() const noexcept { return m_data; }
    uint32_t size() const noexcept { return m_size; }
    bool isEmpty() const noexcept { return m_size == 0; }
    const gc::Ptr<MemoryBlock>& block() const noexcept { return m_block; }
    String toString() const { return String(*this); }

    bool operator==(const Memory& other) const noexcept;

private:
    gc::Ptr<MemoryBlock> m_block;
    char* m_data;
    uint32_t m_size;
};

// a's bytes then b's; shares the non-empty one when the other is empty.
Memory concat(const Memory& a, const Memory& b);
inline Memory operator+(const Memory& a, const Memory& b) { return concat(a, b); }

}  // namespace p2ptoolkit
