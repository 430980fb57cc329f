// Array<T,M>: the toolkit's growable array. Its items live in a shared,
// reference-counted ArrayBlock; copying an array shares the block, and an
// array that changes a shared block first takes a private copy (copy on
// write), so a copy is safe to read while the array it came from changes.
//
// M is the lock policy: NoMutex (the owner serialises) or InternalMutex
// (every operation on the block runs under the array's own lock). Checking
// whether the block is shared, cloning it, growing it and publishing the
// result happen under one hold of that lock, so concurrent changes are never
// lost.
//
// Growth is by n + n/5 of the room asked for. Element access by an index at
// or beyond the count grows the array to index + 1 with default items.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/serializeitem.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

// The shared storage of an Array: `capacity` items made with array new, the
// first `count` in use, the rest default-constructed.
template <class T>
class ArrayBlock : public gc::ObjectDelete {
public:
    // Indexes and counts stay below this, so that n + n/5 fits 32 bits.
    static constexpr uint32_t kMaxCount = 0x80000000u;

    ArrayBlock() noexcept : elements(nullptr), count(0), capacity(0) {}
    ~ArrayBlock() override { delete[] elements; }
    ArrayBlock(const ArrayBlock&) = delete;
    ArrayBlock& operator=(const ArrayBlock&) = delete;

    const char* className() const override { return "ArrayBlock"; }

    // Room for n items: when n exceeds the capacity, n + n/5 items are
    // allocated and the old items moved over.
    void reserve(uint32_t n) {
        if (n <= capacity) return;
        if (n > kMaxCount) P2P_THROW(EBadItem);
        uint32_t room = n + n / 5;
        std::unique_ptr<T[]> fresh(new T[room]);
        for (uint32_t k = 0; k < count; ++k) std::swap(fresh[k], elements[k]);
        delete[] elements;
        elements = fresh.release();
        capacity = room;
    }

    // A new block holding copies of the items in use, with no spare room.
    ArrayBlock* clone() const {
        std::unique_ptr<ArrayBlock> copy(new ArrayBlock);
        if (count > 0) {
            copy->elements = new T[count];
            copy->capacity = count;
            for (uint32_t k = 0; k < count; ++k) copy->elements[k] = elements[k];
            copy->count = count;
        }
        return copy.release();
    }

    T* elements;
    uint32_t count;
    uint32_t capacity;
};

namespace detail {

// Holds a container's lock for a scope. The qualified calls are not virtual,
// so a NoMutex policy costs nothing.
template <class M>
class PolicyLock {
public:
    explicit PolicyLock(M& m) noexcept : m_mutex(m) { m_mutex.M::lock(); }
    ~PolicyLock() { m_mutex.M::unlock(); }
    PolicyLock(const PolicyLock&) = delete;
    PolicyLock& operator=(const PolicyLock&) = delete;

private:
    M& m_mutex;
};

}  // namespace detail

template <class T, class M = NoMutex>
class Array {
public:
    using Block = ArrayBlock<T>;
    using value_type = T;

    // {index, array}. The null iterator (no array) is what begin and end give
    // for an array without a block; dereferencing it raises NullException.
    template <bool Const>
    class BasicIterator {
    public:
        using ArrayType = std::conditional_t<Const, const Array, Array>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        BasicIterator() noexcept : m_index(0), m_array(nullptr) {}
        BasicIterator(uint32_t index, ArrayType* array) noexcept : m_index(index), m_array(array) {}
        template <bool C = Const, class = std::enable_if_t<C>>
        BasicIterator(const BasicIterator<false>& other) noexcept : m_index(other.index()), m_array(other.array()) {}

        reference operator*() const {
            if (!m_array) gc::throwNullException();
            return m_array->iteratorElement(m_index);
        }
        pointer operator->() const { return &**this; }
        BasicIterator& operator++() noexcept {
            ++m_index;
            return *this;
        }
        BasicIterator operator++(int) noexcept {
            BasicIterator before = *this;
            ++m_index;
            return before;
        }
        friend bool operator==(const BasicIterator& a, const BasicIterator& b) noexcept {
            return a.m_index == b.m_index && a.m_array == b.m_array;
        }

        uint32_t index() const noexcept { return m_index; }
        ArrayType* array() const noexcept { return m_array; }

    private:
        uint32_t m_index;
        ArrayType* m_array;
    };
    using iterator = BasicIterator<false>;
    using const_iterator = BasicIterator<true>;

    Array() noexcept = default;
    // Shares the other array's block.
    Array(const Array& other) : m_lock(), m_block(other.sharedBlock()) {}
    Array(Array&& other) noexcept : m_lock(), m_block(other.takeBlock()) {}
    Array& operator=(const Array& other) {
        if (this != &other) replaceBlock(other.sharedBlock());
        return *this;
    }
    Array& operator=(Array&& other) noexcept {
        if (this != &other) replaceBlock(other.takeBlock());
        return *this;
    }
    ~Array() = default;

    uint32_t size() const noexcept {
        detail::PolicyLock<M> hold(m_lock);
        return m_block ? m_block->count : 0;
    }
    bool isEmpty() const noexcept { return size() == 0; }
    // Whether the array has storage (it may still hold no item).
    bool hasBlock() const noexcept {
        detail::PolicyLock<M> hold(m_lock);
        return !m_block.isNull();
    }

    void append(const T& item) {
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(m_lock);
        Block* b = ownBlock(before);
        if (b->count == b->capacity && isInside(b, &item)) {
            T copy(item);  // the item lives in the storage about to move
            b->reserve(b->count + 1);
            b->elements[b->count] = std::move(copy);
        } else {
            b->reserve(b->count + 1);
            b->elements[b->count] = item;
        }
        ++b->count;
    }
    void append(T&& item) {
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(m_lock);
        Block* b = ownBlock(before);
        if (b->count == b->capacity && isInside(b, &item)) {
            T moved(std::move(item));
            b->reserve(b->count + 1);
            b->elements[b->count] = std::move(moved);
        } else {
            b->reserve(b->count + 1);
            b->elements[b->count] = std::move(item);
        }
        ++b->count;
    }

    // The item at index; an index at or beyond the count first grows the
    // array to index + 1. Raises EBadItem for an array without a block.
    T& at(uint32_t index) {
        detail::PolicyLock<M> hold(m_lock);
        if (!m_block) P2P_THROW(EBadItem);
        return elementForWrite(index);
    }
    // The same growth rule; a read needs no private copy unless it grows.
    const T& at(uint32_t index) const {
        detail::PolicyLock<M> hold(m_lock);
        if (!m_block) P2P_THROW(EBadItem);
        return elementForRead(index);
    }
    T& operator[](uint32_t index) { return at(index); }
    const T& operator[](uint32_t index) const { return at(index); }

    // A copy of the item at index, taken under the lock; false when the
    // index is beyond the count.
    bool get(uint32_t index, T& out) const {
        detail::PolicyLock<M> hold(m_lock);
        if (!m_block || index >= m_block->count) return false;
        out = m_block->elements[index];
        return true;
    }

    // Replaces the item at index (growing the array as at does; creating
    // the block when there is none).
    void set(uint32_t index, const T& item) {
        T copy(item);
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(m_lock);
        Block* b = ownBlock(before);
        grow(b, index);
        b->elements[index] = std::move(copy);
    }

    // Room for n items without changing the count; creates the block.
    void reserve(uint32_t n) {
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(m_lock);
        ownBlock(before)->reserve(n);
    }

    // Drops the block: the array becomes empty, without storage.
    void clear() noexcept {
        gc::Ptr<Block> dropped;
        detail::PolicyLock<M> hold(m_lock);
        dropped = std::move(m_block);
    }

    // Removes the item at index; the later items move down. Removing the
    // last item drops the block. An index beyond the count does nothing.
    void remove(uint32_t index) {
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(m_lock);
        if (!m_block || index >= m_block->count) return;
        Block* b = ownBlock(before);
        std::move(b->elements + index + 1, b->elements + b->count, b->elements + index);
        --b->count;
        b->elements[b->count] = T();
        if (b->count == 0) before = std::move(m_block);
    }
    void remove(const const_iterator& at) {
        if (at.array() == this) remove(at.index());
    }

    iterator begin() noexcept { return hasBlock() ? iterator(0, this) : iterator(); }
    iterator end() noexcept {
        detail::PolicyLock<M> hold(m_lock);
        return m_block ? iterator(m_block->count, this) : iterator();
    }
    const_iterator begin() const noexcept { return hasBlock() ? const_iterator(0, this) : const_iterator(); }
    const_iterator end() const noexcept {
        detail::PolicyLock<M> hold(m_lock);
        return m_block ? const_iterator(m_block->count, this) : const_iterator();
    }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    // The array's lock, for owners that hold it across several operations
    // (the policy locks are recursive).
    M& mutex() const noexcept { return m_lock; }

    // The storage block (shared), for diagnostics and for values that adopt
    // another array's storage.
    gc::Ptr<Block> sharedBlock() const noexcept {
        detail::PolicyLock<M> hold(m_lock);
        return m_block;
    }
    void adoptBlock(const gc::Ptr<Block>& block) { replaceBlock(gc::Ptr<Block>(block)); }

protected:
    // Under the lock: the block that this array alone holds, made when there
    // is none and cloned when it is shared. A block replaced by its clone is
    // kept alive in `before` until the caller lets go of the lock, so items
    // read from it stay valid meanwhile.
    Block* ownBlock(gc::Ptr<Block>& before) {
        if (!m_block) {
            m_block = new Block;
        } else if (m_block->refCount() > 1) {
            gc::Ptr<Block> copy(m_block->clone());
            before = std::move(m_block);
            m_block = std::move(copy);
        }
        return m_block.get();
    }

    // Under the lock: count raised to index + 1 when index is not below it.
    static void grow(Block* b, uint32_t index) {
        if (index < b->count) return;
        if (index >= Block::kMaxCount) P2P_THROW(EBadItem);
        b->reserve(index + 1);
        b->count = index + 1;
    }

    // Under the lock, with a block.
    T& elementForWrite(uint32_t index) {
        gc::Ptr<Block> before;
        Block* b = ownBlock(before);
        grow(b, index);
        return b->elements[index];
    }
    const T& elementForRead(uint32_t index) const {
        if (index < m_block->count) return m_block->elements[index];
        return const_cast<Array*>(this)->elementForWrite(index);
    }

    T& iteratorElement(uint32_t index) {
        detail::PolicyLock<M> hold(m_lock);
        if (!m_block) gc::throwNullException();
        return elementForWrite(index);
    }
    const T& iteratorElement(uint32_t index) const {
        detail::PolicyLock<M> hold(m_lock);
        if (!m_block) gc::throwNullException();
        return elementForRead(index);
    }

    static bool isInside(const Block* b, const T* item) noexcept {
        std::less<const T*> before;
        return b->elements && !before(item, b->elements) && before(item, b->elements + b->capacity);
    }

    gc::Ptr<Block> takeBlock() noexcept {
        detail::PolicyLock<M> hold(m_lock);
        return std::move(m_block);
    }
    // Installs a block; the old one is released after the lock is let go.
    void replaceBlock(gc::Ptr<Block>&& block) noexcept {
        gc::Ptr<Block> old;
        {
            detail::PolicyLock<M> hold(m_lock);
            old = std::move(m_block);
            m_block = std::move(block);
        }
    }

    mutable M m_lock;
    // Mutable: a read by an index beyond the count grows a const array.
    mutable gc::Ptr<Block> m_block;
};

// Reserves room in `array` for `n` items about to be read from `reader`, but
// never for more items than there are bytes left: a count read from outside
// cannot make it reserve more than the input could hold.
template <class A>
void reserveToRead(A& array, unsigned n, IReader& reader) {
    using Block = typename A::Block;
    const uint32_t room = n < reader.remaining() ? n : reader.remaining();
    if (room > 0) array.reserve(room < Block::kMaxCount ? room : Block::kMaxCount - 1);
}

// An Array that serialises itself: a u32 count and the items in the binary
// form; one child named by `itemKey` per item in the keyed form.
template <class T, class M = NoMutex>
class SerializeArray : public ISerialize, public Array<T, M> {
public:
    using Base = Array<T, M>;
    using Block = typename Base::Block;

    explicit SerializeArray(const String& itemKey = String("element")) : m_itemKey(itemKey) {}
    SerializeArray(const SerializeArray&) = default;
    SerializeArray(SerializeArray&&) noexcept = default;
    SerializeArray& operator=(const SerializeArray&) = default;
    SerializeArray& operator=(SerializeArray&&) noexcept = default;
    ~SerializeArray() override = default;

    const String& itemKey() const noexcept { return m_itemKey; }
    void setItemKey(const String& key) { m_itemKey = key; }

    void write(IWriter& writer) override {
        gc::Ptr<Block> block = this->sharedBlock();
        uint32_t n = block ? block->count : 0;
        writer.write(static_cast<unsigned>(n));
        for (uint32_t k = 0; k < n; ++k) SerializeItem<T>::write(writer, block->elements[k]);
    }

    void read(IReader& reader) override {
        this->clear();
        unsigned n = 0;
        reader.read(n);
        reserveToRead(*this, n, reader);
        for (unsigned k = 0; k < n; ++k) {
            T item{};
            SerializeItem<T>::read(reader, item);
            this->append(std::move(item));
        }
    }

    void writeKeyed(IKeyWriter& writer) override {
        gc::Ptr<Block> block = this->sharedBlock();
        uint32_t n = block ? block->count : 0;
        for (uint32_t k = 0; k < n; ++k) {
            IKeyWriter* child = writer.key(m_itemKey);
            if (child) SerializeItem<T>::write(*child, block->elements[k]);
        }
    }

    void readKeyed(IKeyReader& reader) override {
        this->clear();
        unsigned n = reader.count(m_itemKey);
        for (unsigned k = 0; k < n; ++k) {
            IKeyReader* child = reader.key(m_itemKey);
            if (!child) break;
            T item{};
            SerializeItem<T>::read(*child, item);
            this->append(std::move(item));
        }
    }

private:
    String m_itemKey;
};

}  // namespace p2ptoolkit
