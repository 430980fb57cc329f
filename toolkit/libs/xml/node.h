// The base of the XML tree's nodes and the factory that creates a node from
// its type code. A node owns the rest of its sibling chain: deleting the first
// child of an element deletes all of them, and their subtrees, without
// recursing along the chain or down the tree.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/arena.h"
#include "toolkit/libs/xml/xmlexception.h"

namespace p2ptoolkit::xml {

class Element;

class Node : public ISerialize, public ArenaAllocated {
public:
    // Type codes; 0 to 11 are factory slots, only these three have creators.
    static constexpr int kElement = 0;
    static constexpr int kText = 2;
    static constexpr int kComment = 7;

    using Creator = Node* (*)();

    // The creator table, indexed by type code.
    class Factory {
    public:
        static constexpr int kSlots = 12;
        // The slot of a type; a type outside 0..11 logs and raises XmlException.
        static Creator& slot(int type);
        static void add(int type, Creator creator);
    };

    // A new node of the type, or null (logged) when the slot is empty.
    static Node* create(int type);

    // Deletes `first`, the siblings after it and every subtree below them.
    static void deleteChain(Node* first) noexcept;

    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // The keyed forms are not supported by the tree.
    void readKeyed(IKeyReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;

    virtual String text() const = 0;
    virtual String name() const = 0;
    virtual String toXml(const String& indent) const = 0;

    int type() const noexcept { return m_type; }
    bool isConsumed() const noexcept { return m_consumed; }
    void setConsumed(bool consumed) noexcept { m_consumed = consumed; }
    Node* next() const noexcept { return m_next; }
    // The first child's link goes to the last one (see Element), whose next is null.
    Node* prev() const noexcept { return m_prev && m_prev->m_next ? m_prev : nullptr; }

protected:
    explicit Node(int type) noexcept
        : m_next(nullptr), m_prev(nullptr), m_type(type), m_consumed(false), m_inDocument(false) {}

    // Whether the node may keep views of `text` (see arena.h): it was made by
    // the parse of that document.
    bool viewsDocument(const String& text) const noexcept {
        return m_inDocument && ArenaAllocated::viewsDocument(this, text);
    }
    // A text of the node as it leaves the tree: views become counted.
    String counted(const String& s) const noexcept { return m_inDocument ? ArenaAllocated::counted(this, s) : s; }
    // Before the node of a document takes something its destructor must
    // release (see ArenaAllocated::markChanged).
    void noteChange() const noexcept {
        if (m_inDocument) ArenaAllocated::markChanged(this);
    }

private:
    friend class Element;
    friend class StringParser;

    Node* m_next;  // owned
    // The previous sibling; for the first child of an element, the last one.
    Node* m_prev;
    int32_t m_type;
    bool m_consumed;
    // Made with `new` in the arena of a document's parse.
    bool m_inDocument;
};

}  // namespace p2ptoolkit::xml
