// Sorted containers over Array: SortedArray<T> keeps its items in the order
// of a comparison, Dict<K,V,M> is a sorted array of {key, value} items found
// by binary search, StringDict<V,M> the Dict with String keys.
//
// Key orders: unsigned keys numerically (compareUnsigned); String keys by
// length first, then by the bytes as unsigned values (String::compareItems),
// so "zz" sorts before "aaa". Every String-keyed dictionary shares this order.
//
// A new key is inserted at its searched place, under one hold of the lock.
// Items move with their own move operations (never as raw bytes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "toolkit/libs/base/array.h"
#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/serializeitem.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

// -1, 0 or 1 as a is below, equal to or above b.
inline int compareUnsigned(uint32_t a, uint32_t b) noexcept { return a < b ? -1 : (a > b ? 1 : 0); }

// The order of items or keys of type T: compare(a, b) gives -1, 0 or 1.
template <class T>
struct ItemOrder {
    static int compare(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
};
template <>
struct ItemOrder<unsigned> {
    static int compare(unsigned a, unsigned b) noexcept { return compareUnsigned(a, b); }
};
template <>
struct ItemOrder<String> {
    static int compare(const String& a, const String& b) noexcept { return String::compareItems(a, b); }
};

template <class K, class V>
struct DictItem {
    K key{};
    V value{};
};

// Items in the order of their keys.
template <class K, class V>
struct DictItemOrder {
    static int compare(const DictItem<K, V>& a, const DictItem<K, V>& b) { return ItemOrder<K>::compare(a.key, b.key); }
};

template <class T, class Order = ItemOrder<T>, class M = NoMutex>
class SortedArray : public Array<T, M> {
public:
    using Base = Array<T, M>;
    using Block = typename Base::Block;
    static constexpr uint32_t npos = 0xFFFFFFFFu;

    // Puts the items in order (after appends, which do not keep it).
    void sort() {
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(this->m_lock);
        if (!this->m_block || this->m_block->count < 2) return;
        Block* b = this->ownBlock(before);
        std::stable_sort(b->elements, b->elements + b->count, less);
    }

    // Inserts the item at its place, after the items equal to it; returns its index.
    uint32_t insert(const T& item) {
        T copy(item);
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(this->m_lock);
        uint32_t pos = 0;
        if (this->m_block) {
            const Block* b = this->m_block.get();
            pos =
                static_cast<uint32_t>(std::upper_bound(b->elements, b->elements + b->count, copy, less) - b->elements);
        }
        insertAt(this->ownBlock(before), pos, std::move(copy));
        return pos;
    }

    // The index of an item equal to `item` in the order, or npos.
    uint32_t indexOf(const T& item) const {
        detail::PolicyLock<M> hold(this->m_lock);
        if (!this->m_block) return npos;
        const Block* b = this->m_block.get();
        const T* at = std::lower_bound(b->elements, b->elements + b->count, item, less);
        if (at == b->elements + b->count || Order::compare(*at, item) != 0) return npos;
        return static_cast<uint32_t>(at - b->elements);
    }

protected:
    static bool less(const T& a, const T& b) { return Order::compare(a, b) < 0; }

    // Under the lock, on a block this array alone holds.
    static void insertAt(Block* b, uint32_t pos, T&& item) {
        b->reserve(b->count + 1);
        std::move_backward(b->elements + pos, b->elements + b->count, b->elements + b->count + 1);
        b->elements[pos] = std::move(item);
        ++b->count;
    }
};

template <class K, class V, class M = NoMutex>
class Dict : public SortedArray<DictItem<K, V>, DictItemOrder<K, V>, M> {
public:
    using Item = DictItem<K, V>;
    using Base = SortedArray<Item, DictItemOrder<K, V>, M>;
    using Block = typename Base::Block;
    using iterator = typename Base::iterator;
    using const_iterator = typename Base::const_iterator;
    using KeyOrder = ItemOrder<K>;

    // The item of that key, or end.
    iterator find(const K& key) {
        detail::PolicyLock<M> hold(this->m_lock);
        uint32_t pos = position(key);
        return pos != npos ? iterator(pos, this) : endLocked<iterator>(this);
    }
    const_iterator find(const K& key) const {
        detail::PolicyLock<M> hold(this->m_lock);
        uint32_t pos = position(key);
        return pos != npos ? const_iterator(pos, this) : endLocked<const_iterator>(this);
    }
    bool contains(const K& key) const {
        detail::PolicyLock<M> hold(this->m_lock);
        return position(key) != npos;
    }

    // The value of that key; a missing key is inserted, in order, with a
    // default value.
    V& operator[](const K& key) {
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(this->m_lock);
        return valueFor(key, before);
    }

    // The value of a present key; a missing one raises EBadItem.
    const V& get(const K& key) const {
        detail::PolicyLock<M> hold(this->m_lock);
        uint32_t pos = position(key);
        if (pos == npos) P2P_THROW(EBadItem);
        return this->m_block->elements[pos].value;
    }
    // A copy of the value, taken under the lock; false when the key is missing.
    bool lookup(const K& key, V& out) const {
        detail::PolicyLock<M> hold(this->m_lock);
        uint32_t pos = position(key);
        if (pos == npos) return false;
        out = this->m_block->elements[pos].value;
        return true;
    }
    // Stores the value under the key, replacing or inserting.
    void set(const K& key, const V& value) {
        V copy(value);
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(this->m_lock);
        valueFor(key, before) = std::move(copy);
    }

    // Removes the item an iterator designates (as for arrays).
    void remove(const const_iterator& at) { Base::remove(at); }
    // Removes the item of that key; false when there is none.
    bool remove(const K& key) {
        detail::PolicyLock<M> hold(this->m_lock);
        uint32_t pos = position(key);
        if (pos == npos) return false;
        Base::remove(pos);
        return true;
    }

    // Puts appended items in key order and keeps, of items with equal keys,
    // the one appended last: for filling a dictionary in bulk.
    void sortUnique() {
        gc::Ptr<Block> before;
        detail::PolicyLock<M> hold(this->m_lock);
        if (!this->m_block || this->m_block->count < 2) return;
        Block* b = this->ownBlock(before);
        Item* first = b->elements;
        Item* last = b->elements + b->count;
        std::stable_sort(first, last, Base::less);
        // Of each run of equal keys keep the last: walk backwards.
        std::reverse(first, last);
        Item* kept =
            std::unique(first, last, [](const Item& a, const Item& c) { return KeyOrder::compare(a.key, c.key) == 0; });
        std::reverse(first, kept);
        uint32_t n = static_cast<uint32_t>(kept - first);
        for (uint32_t k = n; k < b->count; ++k) b->elements[k] = Item();
        b->count = n;
    }

protected:
    static constexpr uint32_t npos = Base::npos;

    static bool keyBelow(const Item& item, const K& key) { return KeyOrder::compare(item.key, key) < 0; }

    // Under the lock: where the key is or would be.
    uint32_t lowerBound(const K& key) const {
        if (!this->m_block) return 0;
        const Block* b = this->m_block.get();
        return static_cast<uint32_t>(std::lower_bound(b->elements, b->elements + b->count, key, keyBelow) -
                                     b->elements);
    }
    // Under the lock: the index of the key, or npos.
    uint32_t position(const K& key) const {
        uint32_t pos = lowerBound(key);
        if (!this->m_block || pos == this->m_block->count) return npos;
        return KeyOrder::compare(this->m_block->elements[pos].key, key) == 0 ? pos : npos;
    }
    // Under the lock.
    V& valueFor(const K& key, gc::Ptr<Block>& before) {
        uint32_t pos = lowerBound(key);
        bool present = this->m_block && pos < this->m_block->count &&
                       KeyOrder::compare(this->m_block->elements[pos].key, key) == 0;
        if (present) return this->ownBlock(before)->elements[pos].value;
        Item item;
        item.key = key;
        Block* b = this->ownBlock(before);
        Base::insertAt(b, pos, std::move(item));
        return b->elements[pos].value;
    }
    template <class It, class Self>
    static It endLocked(Self* self) {
        return self->m_block ? It(self->m_block->count, self) : It();
    }
};

template <class V, class M = NoMutex>
using StringDict = Dict<String, V, M>;

// A StringDict that serialises itself, in key order. Binary: a u32 count,
// then each key and value. Keyed: one child `itemKey` per item, holding a
// child `keyKey` with the key and, when SerializeItem<V>::present says so, a
// child `valueKey` with the value.
template <class V, class M = NoMutex>
class SerializeStringDict : public ISerialize, public StringDict<V, M> {
public:
    using Base = StringDict<V, M>;
    using Block = typename Base::Block;

    SerializeStringDict() : m_itemKey("element"), m_keyKey("key"), m_valueKey("value") {}
    SerializeStringDict(const String& itemKey, const String& keyKey, const String& valueKey)
        : m_itemKey(itemKey), m_keyKey(keyKey), m_valueKey(valueKey) {}
    SerializeStringDict(const SerializeStringDict&) = default;
    SerializeStringDict(SerializeStringDict&&) noexcept = default;
    SerializeStringDict& operator=(const SerializeStringDict&) = default;
    SerializeStringDict& operator=(SerializeStringDict&&) noexcept = default;
    ~SerializeStringDict() override = default;

    const String& itemKey() const noexcept { return m_itemKey; }
    const String& keyKey() const noexcept { return m_keyKey; }
    const String& valueKey() const noexcept { return m_valueKey; }

    void write(IWriter& writer) override {
        gc::Ptr<Block> block = this->sharedBlock();
        uint32_t n = block ? block->count : 0;
        writer.write(static_cast<unsigned>(n));
        for (uint32_t k = 0; k < n; ++k) {
            writer.write(block->elements[k].key);
            SerializeItem<V>::write(writer, block->elements[k].value);
        }
    }

    // Items are gathered and put in order once; of repeated keys the last
    // read wins.
    void read(IReader& reader) override {
        this->clear();
        unsigned n = 0;
        reader.read(n);
        reserveToRead(*this, n, reader);
        for (unsigned k = 0; k < n; ++k) {
            typename Base::Item item;
            reader.read(item.key);
            SerializeItem<V>::read(reader, item.value);
            this->append(std::move(item));
        }
        this->sortUnique();
    }

    void writeKeyed(IKeyWriter& writer) override {
        gc::Ptr<Block> block = this->sharedBlock();
        uint32_t n = block ? block->count : 0;
        for (uint32_t k = 0; k < n; ++k) {
            IKeyWriter* element = writer.key(m_itemKey);
            if (!element) continue;
            if (IKeyWriter* key = element->key(m_keyKey)) key->write(block->elements[k].key);
            if (SerializeItem<V>::present(block->elements[k].value)) {
                if (IKeyWriter* value = element->key(m_valueKey))
                    SerializeItem<V>::write(*value, block->elements[k].value);
            }
        }
    }

    void readKeyed(IKeyReader& reader) override {
        this->clear();
        unsigned n = reader.count(m_itemKey);
        for (unsigned k = 0; k < n; ++k) {
            IKeyReader* element = reader.key(m_itemKey);
            if (!element) break;
            String key;
            if (element->has(m_keyKey)) {
                if (IKeyReader* child = element->key(m_keyKey)) child->read(key);
            }
            typename Base::Item item;
            item.key = key;
            if (element->has(m_valueKey)) {
                if (IKeyReader* child = element->key(m_valueKey)) SerializeItem<V>::read(*child, item.value);
            }
            this->append(std::move(item));
        }
        this->sortUnique();
    }

private:
    String m_itemKey;
    String m_keyKey;
    String m_valueKey;
};

}  // namespace p2ptoolkit
