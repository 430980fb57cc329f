#include "toolkit/libs/base/list.h"

namespace p2ptoolkit {

bool List<String>::contains(const String& s) const noexcept {
    for (const String& item : m_items)
        if (item == s) return true;
    return false;
}

void List<String>::write(IWriter& writer) {
    writer.write(static_cast<unsigned>(m_items.size()));
    for (const String& item : m_items) writer.write(item);
}

void List<String>::read(IReader& reader) {
    m_items.clear();
    unsigned n = 0;
    reader.read(n);
    // No reservation: a bad count ends at the reader's first short read.
    for (unsigned k = 0; k < n; ++k) {
        String item;
        reader.read(item);
        m_items.push_back(item);
    }
}

void List<String>::writeKeyed(IKeyWriter& writer) {
    for (const String& item : m_items) {
        IKeyWriter* child = writer.key(m_itemKey);
        if (child) child->write(item);
    }
}

void List<String>::readKeyed(IKeyReader& reader) {
    m_items.clear();
    unsigned n = reader.count(m_itemKey);
    for (unsigned k = 0; k < n; ++k) {
        IKeyReader* child = reader.key(m_itemKey);
        if (!child) break;
        String item;
        child->read(item);
        m_items.push_back(item);
    }
}

}  // namespace p2ptoolkit
