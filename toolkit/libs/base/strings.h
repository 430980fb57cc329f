// The serialisable lists of texts: Strings (a copy-on-write Array of
// Strings) and Vector<String> (over a standard vector). Both are written as a
// u32 count and the Strings, or in keyed form as one child per item, all
// named by the list's item key; reading replaces the contents.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "toolkit/libs/base/array.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class Strings : public SerializeArray<String, NoMutex> {
public:
    explicit Strings(const String& itemKey = String("element")) : SerializeArray(itemKey) {}
    Strings(const String& itemKey, std::initializer_list<String> items);
    Strings(const Strings&) = default;
    Strings(Strings&&) noexcept = default;
    Strings& operator=(const Strings&) = default;
    Strings& operator=(Strings&&) noexcept = default;
    ~Strings() override;

    // The index of the first item equal to s, or 0xFFFFFFFF.
    uint32_t indexOf(const String& s) const;
    bool contains(const String& s) const { return indexOf(s) != 0xFFFFFFFFu; }

    void write(IWriter& writer) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void readKeyed(IKeyReader& reader) override;
};

template <class T>
class Vector;

template <>
class Vector<String> : public ISerialize {
public:
    using iterator = std::vector<String>::iterator;
    using const_iterator = std::vector<String>::const_iterator;

    explicit Vector(const String& itemKey = String("element")) : m_itemKey(itemKey) {}
    Vector(const String& itemKey, std::initializer_list<String> items) : m_items(items), m_itemKey(itemKey) {}
    Vector(const Vector&) = default;
    Vector(Vector&&) noexcept = default;
    Vector& operator=(const Vector&) = default;
    Vector& operator=(Vector&&) noexcept = default;
    ~Vector() override;

    const String& itemKey() const noexcept { return m_itemKey; }
    void setItemKey(const String& key) { m_itemKey = key; }

    void pushBack(const String& s) { m_items.push_back(s); }
    void clear() noexcept { m_items.clear(); }
    uint32_t size() const noexcept { return static_cast<uint32_t>(m_items.size()); }
    bool isEmpty() const noexcept { return m_items.empty(); }
    String& operator[](uint32_t index) { return m_items[index]; }
    const String& operator[](uint32_t index) const { return m_items[index]; }
    iterator begin() noexcept { return m_items.begin(); }
    iterator end() noexcept { return m_items.end(); }
    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }
    std::vector<String>& items() noexcept { return m_items; }
    const std::vector<String>& items() const noexcept { return m_items; }
    bool operator==(const Vector& other) const { return m_items == other.m_items; }

    void write(IWriter& writer) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void readKeyed(IKeyReader& reader) override;

private:
    std::vector<String> m_items;
    String m_itemKey;
};

}  // namespace p2ptoolkit
