#include "toolkit/libs/base/strings.h"

namespace p2ptoolkit {

Strings::Strings(const String& itemKey, std::initializer_list<String> items) : SerializeArray(itemKey) {
    if (items.size() > 0) reserve(static_cast<uint32_t>(items.size()));
    for (const String& s : items) append(s);
}

Strings::~Strings() = default;

uint32_t Strings::indexOf(const String& s) const {
    gc::Ptr<Block> block = sharedBlock();
    uint32_t n = block ? block->count : 0;
    for (uint32_t k = 0; k < n; ++k)
        if (block->elements[k] == s) return k;
    return 0xFFFFFFFFu;
}

void Strings::write(IWriter& writer) { SerializeArray::write(writer); }
void Strings::read(IReader& reader) { SerializeArray::read(reader); }
void Strings::writeKeyed(IKeyWriter& writer) { SerializeArray::writeKeyed(writer); }
void Strings::readKeyed(IKeyReader& reader) { SerializeArray::readKeyed(reader); }

Vector<String>::~Vector() = default;

void Vector<String>::write(IWriter& writer) {
    writer.write(static_cast<unsigned>(m_items.size()));
    for (const String& s : m_items) writer.write(s);
}

void Vector<String>::read(IReader& reader) {
    m_items.clear();
    unsigned n = 0;
    reader.read(n);
    // Each String takes at least its 4-byte count: never reserve beyond that.
    unsigned room = reader.remaining() / 4;
    m_items.reserve(n < room ? n : room);
    for (unsigned k = 0; k < n; ++k) {
        String s;
        reader.read(s);
        m_items.push_back(s);
    }
}

void Vector<String>::writeKeyed(IKeyWriter& writer) {
    for (const String& s : m_items) {
        IKeyWriter* child = writer.key(m_itemKey);
        if (child) child->write(s);
    }
}

void Vector<String>::readKeyed(IKeyReader& reader) {
    m_items.clear();
    unsigned n = reader.count(m_itemKey);
    for (unsigned k = 0; k < n; ++k) {
        IKeyReader* child = reader.key(m_itemKey);
        if (!child) break;
        String s;
        child->read(s);
        m_items.push_back(s);
    }
}

}  // namespace p2ptoolkit
