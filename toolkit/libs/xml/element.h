// An element of the XML tree: its name, attributes, namespace declarations
// and children (texts, comments and elements), with the finders that the key
// reader uses and the forgiving parser of its start tag and content.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/xml/attribute.h"
#include "toolkit/libs/xml/node.h"

namespace p2ptoolkit::xml {

class Element : public Node {
public:
    Element() noexcept;
    explicit Element(const String& name) noexcept;
    explicit Element(String&& name) noexcept;
    // Deletes every child (with their subtrees) and every attribute.
    ~Element() override;

    static Node* create();

    void readKeyed(IKeyReader& reader) override;
    // Binary form: the name, the attribute count and each attribute, the
    // child count and each child as its type code and its own form.
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    // The empty String: an element's text lives in its text children.
    String text() const override { return String(); }
    String name() const override { return counted(m_name); }
    // The element and its subtree as indented text (tabs, LF); texts stand
    // inline, every other child on its own line. Nothing is escaped.
    String toXml(const String& indent) const override;

    // The position kept by the first child when it is a text node, else npos.
    virtual uint32_t textPosition() const;
    // Parses the attributes and content of an element whose tag name ends at
    // pos; returns the position after the element, or npos when the text
    // ended first.
    virtual uint32_t parse(const String& text, uint32_t pos);

    void setName(const String& name) noexcept {
        noteChange();
        m_name = name;
    }
    Node* firstChild() const noexcept { return m_firstChild; }
    Node* lastChild() const noexcept { return m_firstChild ? m_firstChild->m_prev : nullptr; }
    uint32_t childCount() const noexcept { return m_childCount; }
    Attribute* firstAttribute() const noexcept { return m_firstAttribute; }
    Attribute* lastAttribute() const noexcept { return m_firstAttribute ? m_firstAttribute->m_prev : nullptr; }
    uint32_t attributeCount() const noexcept { return m_attributeCount; }
    // Takes ownership of the node, or of the attribute, and puts it last.
    void appendChild(Node* child) noexcept;
    void appendAttribute(Attribute* attribute) noexcept;

    uint32_t startOffset() const noexcept { return m_startOffset; }
    void setStartOffset(uint32_t offset) noexcept { m_startOffset = offset; }
    uint32_t endOffset() const noexcept { return m_endOffset; }
    bool namespaceSet() const noexcept { return m_namespaceSet; }
    // Namespace prefix to URI, from the "xmlns:" declarations parsed.
    const StringDict<String>& namespaces() const noexcept { return m_namespaces ? *m_namespaces : noNamespaces(); }

    // The first attribute of exactly that name, or null.
    Attribute* findAttribute(const char* name) const noexcept;
    // Children that are elements, not consumed, and whose name in ASCII lower
    // case equals the key byte for byte.
    bool hasChild(const String& key) const noexcept;
    bool hasChild(const char* key) const noexcept;
    uint32_t countChildren(const String& key) const noexcept;
    uint32_t countChildren(const char* key) const noexcept;
    // The first such child, or null.
    Element* findChild(const char* key, uint32_t n) const noexcept;
    // The same searches over the siblings from `from` (null: none) to the end.
    static Element* findFrom(Node* from, const char* key, uint32_t n) noexcept;
    static uint32_t countFrom(Node* from, const char* key, uint32_t n) noexcept;
    // Sets the value of the "xmlns" attribute, adding it when missing.
    void setNamespace(const String& uri);

private:
    friend class Node;
    friend class StringParser;

    // Gives up the children (to a deletion in progress): returns the first,
    // puts the last in `last`.
    Node* detachChildren(Node*& last) noexcept;
    // For a deletion in progress, with the children detached: whether the
    // element holds nothing that its destructor would release besides its
    // attributes, which this releases (see Node::deleteChain).
    bool releaseForDeletion() noexcept;
    static const StringDict<String>& noNamespaces() noexcept;
    StringDict<String>& ownNamespaces();
    // Appends the trimmed text between from and to as a text child when it is
    // not empty.
    void appendText(const String& text, uint32_t from, uint32_t to, bool view);
    void handleAttribute(Attribute* attribute);
    void resolveQualifiedNames();
    void appendXml(String& out, const String& indent) const;
    // parse, the nodes made viewing the document when `view` (see arena.h).
    uint32_t parseIn(const String& text, uint32_t pos, bool view);
    // appendChild and appendAttribute, for nodes that the parse of this
    // element made.
    void appendParsed(Node* child) noexcept;
    void appendParsed(Attribute* attribute) noexcept;

    // First, so that they fit in the padding at the end of Node.
    bool m_namespaceSet;
    // The root of a document's tree, made by StringParser.
    bool m_documentRoot;
    // Made on the first entry.
    std::unique_ptr<StringDict<String>> m_namespaces;
    String m_name;
    uint32_t m_startOffset;
    uint32_t m_endOffset;
    // Each chain is owned through its first link, whose back link leads to
    // the last one.
    Node* m_firstChild;
    Attribute* m_firstAttribute;
    uint32_t m_childCount;
    uint32_t m_attributeCount;
};

}  // namespace p2ptoolkit::xml
