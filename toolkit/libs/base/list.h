// List<String>: a doubly linked list of texts that serialises itself. In the
// binary form it is a u32 count followed by the Strings; in the keyed form
// every item is a child named by the list's item key.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <list>

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

template <class T>
class List;

template <>
class List<String> : public ISerialize {
public:
    using iterator = std::list<String>::iterator;
    using const_iterator = std::list<String>::const_iterator;

    // Each item is stored under `itemKey` in keyed archives.
    explicit List(const String& itemKey = String("element")) : m_itemKey(itemKey) {}
    List(const String& itemKey, std::initializer_list<String> items) : m_items(items), m_itemKey(itemKey) {}
    List(const List&) = default;
    List& operator=(const List&) = default;
    List(List&&) noexcept = default;
    List& operator=(List&&) noexcept = default;
    ~List() override = default;

    const String& itemKey() const noexcept { return m_itemKey; }
    void setItemKey(const String& key) { m_itemKey = key; }

    void pushBack(const String& s) { m_items.push_back(s); }
    void pushFront(const String& s) { m_items.push_front(s); }
    void popFront() { m_items.pop_front(); }
    void popBack() { m_items.pop_back(); }
    const String& front() const { return m_items.front(); }
    const String& back() const { return m_items.back(); }
    iterator erase(iterator at) { return m_items.erase(at); }
    void clear() noexcept { m_items.clear(); }

    uint32_t size() const noexcept { return static_cast<uint32_t>(m_items.size()); }
    bool isEmpty() const noexcept { return m_items.empty(); }
    bool contains(const String& s) const noexcept;

    iterator begin() noexcept { return m_items.begin(); }
    iterator end() noexcept { return m_items.end(); }
    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }

    bool operator==(const List& other) const { return m_items == other.m_items; }

    // ISerialize
    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

private:
    std::list<String> m_items;
    String m_itemKey;
};

}  // namespace p2ptoolkit
