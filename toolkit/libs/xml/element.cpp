#include "toolkit/libs/xml/element.h"

#include <cstring>
#include <memory>
#include <utility>

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xml/comment.h"
#include "toolkit/libs/xml/scan.h"
#include "toolkit/libs/xml/text.h"

namespace p2ptoolkit::xml {

namespace {

constexpr uint32_t npos = String::npos;

// Counts the levels of the recursive walks (parse, print, binary forms) of
// the calling thread; one level beyond kMaxDepth raises EXmlElement.
thread_local int t_depth = 0;

class DepthGuard {
public:
    explicit DepthGuard(const char* method) {
        if (t_depth >= kMaxDepth) {
            log(kLogTrace, "xml.Element", method, "elements nested too deep");
            P2P_THROW(EXmlElement);
        }
        ++t_depth;
    }
    ~DepthGuard() { --t_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// The ">" that ends the start tag beginning at pos. A ">" inside a quoted
// attribute value (a quote that follows "=") does not count. An unterminated
// quote is scanned through as plain text; the attribute parser reports it.
uint32_t findTagEnd(const String& text, uint32_t pos) {
    const char* p = text.data();
    uint32_t n = text.length();
    for (uint32_t i = pos; i < n; ++i) {
        char c = p[i];
        if (c == '>') return i;
        if (c != '=') continue;
        uint32_t q = scan::skipBlanks(text, i + 1);
        if (q == npos || (p[q] != '"' && p[q] != '\'')) continue;
        uint32_t close = scan::findByte(text, q + 1, p[q]);
        if (close != npos) i = close;
    }
    return npos;
}

}  // namespace

Element::Element() noexcept : Element(String()) {}

Element::Element(const String& name) noexcept : Element(String(name)) {}

Element::Element(String&& name) noexcept
    : Node(kElement),
      m_namespaceSet(false),
      m_documentRoot(false),
      m_name(std::move(name)),
      m_startOffset(npos),
      m_endOffset(npos),
      m_firstChild(nullptr),
      m_firstAttribute(nullptr),
      m_childCount(0),
      m_attributeCount(0) {}

Element::~Element() {
    if (m_documentRoot && ArenaAllocated::releaseTree(this)) return;
    Node* children = m_firstChild;
    m_firstChild = nullptr;
    deleteChain(children);
    delete m_firstAttribute;
}

Node* Element::create() { return new Element(); }

void Element::readKeyed(IKeyReader&) { P2P_THROW(ENotImplemented); }

void Element::writeKeyed(IKeyWriter&) { P2P_THROW(ENotImplemented); }

const StringDict<String>& Element::noNamespaces() noexcept {
    static const StringDict<String> none;
    return none;
}

StringDict<String>& Element::ownNamespaces() {
    noteChange();
    if (!m_namespaces) m_namespaces = std::make_unique<StringDict<String>>();
    return *m_namespaces;
}

bool Element::releaseForDeletion() noexcept {
    if (m_name.block() || m_namespaces) return false;
    Attribute* a = m_firstAttribute;
    m_firstAttribute = nullptr;
    m_attributeCount = 0;
    while (a) {
        Attribute* after = a->m_next;
        a->m_next = nullptr;
        if (a->m_inDocument && !a->m_name.block() && !a->m_value.m_text.block())
            ArenaAllocated::operator delete(a, sizeof(Attribute));  // nothing of it to destroy
        else
            delete a;
        a = after;
    }
    return true;
}

Node* Element::detachChildren(Node*& last) noexcept {
    Node* first = m_firstChild;
    last = first ? first->m_prev : nullptr;
    m_firstChild = nullptr;
    m_childCount = 0;
    return first;
}

void Element::appendChild(Node* child) noexcept {
    if (m_inDocument && !(child->m_inDocument && ArenaAllocated::sameArena(this, child))) noteChange();
    appendParsed(child);
}

void Element::appendAttribute(Attribute* attribute) noexcept {
    if (m_inDocument && !(attribute->m_inDocument && ArenaAllocated::sameArena(this, attribute))) noteChange();
    appendParsed(attribute);
}

void Element::appendParsed(Node* child) noexcept {
    if (m_firstChild) {
        Node* last = m_firstChild->m_prev;
        last->m_next = child;
        child->m_prev = last;
        m_firstChild->m_prev = child;
    } else {
        child->m_prev = child;
        m_firstChild = child;
    }
    ++m_childCount;
}

void Element::appendParsed(Attribute* attribute) noexcept {
    if (m_firstAttribute) {
        Attribute* last = m_firstAttribute->m_prev;
        last->m_next = attribute;
        attribute->m_prev = last;
        m_firstAttribute->m_prev = attribute;
    } else {
        attribute->m_prev = attribute;
        m_firstAttribute = attribute;
    }
    ++m_attributeCount;
}

uint32_t Element::textPosition() const {
    if (m_firstChild && m_firstChild->type() == kText) return static_cast<const Text*>(m_firstChild)->position();
    return npos;
}

// ---- finders ----

Attribute* Element::findAttribute(const char* name) const noexcept {
    for (Attribute* a = m_firstAttribute; a; a = a->m_next)
        if (a->m_name == name) return a;
    return nullptr;
}

Element* Element::findFrom(Node* from, const char* key, uint32_t n) noexcept {
    for (Node* c = from; c; c = c->m_next) {
        if (c->type() != kElement || c->isConsumed()) continue;
        auto* e = static_cast<Element*>(c);
        if (e->m_name.equalsIgnoreCase(key, n)) return e;
    }
    return nullptr;
}

uint32_t Element::countFrom(Node* from, const char* key, uint32_t n) noexcept {
    uint32_t count = 0;
    for (Node* c = from; c; c = c->m_next)
        if (c->type() == kElement && !c->isConsumed() && static_cast<Element*>(c)->m_name.equalsIgnoreCase(key, n))
            ++count;
    return count;
}

Element* Element::findChild(const char* key, uint32_t n) const noexcept { return findFrom(m_firstChild, key, n); }

uint32_t Element::countChildren(const String& key) const noexcept {
    return countFrom(m_firstChild, key.data(), key.length());
}

uint32_t Element::countChildren(const char* key) const noexcept {
    return countFrom(m_firstChild, key, static_cast<uint32_t>(std::strlen(key)));
}

bool Element::hasChild(const String& key) const noexcept { return findChild(key.data(), key.length()) != nullptr; }

bool Element::hasChild(const char* key) const noexcept {
    return findChild(key, static_cast<uint32_t>(std::strlen(key))) != nullptr;
}

void Element::setNamespace(const String& uri) {
    noteChange();
    Attribute* xmlns = findAttribute("xmlns");
    if (!xmlns) {
        xmlns = new Attribute(String("xmlns"), String());
        appendAttribute(xmlns);
    }
    xmlns->setValue(uri.trim());
}

// ---- printing ----

String Element::toXml(const String& indent) const {
    String out;
    appendXml(out, indent);
    return out;
}

void Element::appendXml(String& out, const String& indent) const {
    DepthGuard depth("toXml");
    out.append(indent);
    out.append("<", 1);
    out.append(m_name);
    for (Attribute* a = m_firstAttribute; a; a = a->m_next) {
        out.append(" ", 1);
        out.append(a->toXml());
    }
    if (!m_firstChild) {
        out.append("/>", 2);
        return;
    }
    out.append(">", 1);
    String childIndent = indent + '\t';
    bool onLines = false;
    for (Node* c = m_firstChild; c; c = c->m_next) {
        if (c->type() != kText) {
            out.append("\n", 1);
            onLines = true;
        }
        if (c->type() == kElement)
            static_cast<const Element*>(c)->appendXml(out, childIndent);
        else
            out.append(c->toXml(childIndent));
    }
    if (onLines) {
        out.append("\n", 1);
        out.append(indent);
    }
    out.append("</", 2);
    out.append(m_name);
    out.append(">", 1);
}

// ---- binary forms ----

void Element::write(IWriter& writer) {
    DepthGuard depth("write");
    writer.write(name());
    writer.write(static_cast<unsigned>(m_attributeCount));
    for (Attribute* a = m_firstAttribute; a; a = a->m_next) a->write(writer);
    writer.write(static_cast<unsigned>(m_childCount));
    for (Node* c = m_firstChild; c; c = c->m_next) {
        writer.write(static_cast<unsigned>(c->type()));
        c->write(writer);
    }
}

void Element::read(IReader& reader) {
    DepthGuard depth("read");
    noteChange();
    reader.read(m_name);
    unsigned n = 0;
    reader.read(n);
    for (unsigned k = 0; k < n; ++k) {
        std::unique_ptr<Attribute> attribute(new Attribute);
        attribute->read(reader);
        appendAttribute(attribute.release());
    }
    n = 0;
    reader.read(n);
    for (unsigned k = 0; k < n; ++k) {
        unsigned type = 0;
        reader.read(type);
        std::unique_ptr<Node> child(Node::create(static_cast<int>(type)));
        if (!child) {
            log(kLogTrace, "xml.Element", "write", "cannot create node");
            P2P_THROW(EXmlElement);
        }
        child->read(reader);
        appendChild(child.release());
    }
}

// ---- parsing ----

void Element::appendText(const String& text, uint32_t from, uint32_t to, bool view) {
    if (to <= from) return;
    const char* p = text.data();
    uint32_t b = from;
    uint32_t e = to;
    while (b < e && scan::isTrimmed(p[b])) ++b;
    while (e > b && scan::isTrimmed(p[e - 1])) --e;
    if (b == e) return;
    auto* node = new Text(documentSlice(text, b, e - b, view), from);
    node->m_inDocument = view;
    appendParsed(node);
}

void Element::handleAttribute(Attribute* attribute) {
    std::unique_ptr<Attribute> held(attribute);
    const String& name = attribute->m_name;
    if (name.length() == 5 && std::memcmp(name.data(), "xmlns", 5) == 0) {
        if (!m_namespaceSet) {
            m_namespaceSet = true;
            setNamespace(attribute->value());
        } else {
            log(kLogTrace, "Element", "parse", "redefinition of xmlns attribute");
        }
        return;
    }
    if (name.length() >= 6 && std::memcmp(name.data(), "xmlns:", 6) == 0) {
        ownNamespaces().set(attribute->name().mid(6).toLower(), attribute->value());
        return;
    }
    appendParsed(held.release());
}

void Element::resolveQualifiedNames() {
    uint32_t colon = scan::findByte(m_name, 0, ':');
    if (colon != npos) {
        String uri;
        if (!namespaces().lookup(m_name.slice(0, colon), uri)) {
            log(kLogTrace, "Element", "parse", "non-defined qualified name for element");
        } else {
            setNamespace(uri);
            m_name = m_name.mid(colon + 1);
        }
    }
    // Attributes appended here are visited too; their names start with "xmlns:".
    for (Attribute* a = m_firstAttribute; a; a = a->m_next) {
        uint32_t c = scan::findByte(a->m_name, 0, ':');
        if (c == npos) continue;
        String before = a->m_name.slice(0, c);
        if (before == "xmlns") continue;
        String prefix = before.toLower();
        String uri;
        if (!namespaces().lookup(prefix, uri)) {
            log(kLogTrace, "Element", "parse",
                "non-defined qualified name for attribute : " + scan::excerpt(prefix, 0));
            continue;
        }
        appendAttribute(new Attribute("xmlns:" + prefix, uri.trim()));
        noteChange();
        a->m_name = prefix + ':' + a->m_name.mid(c + 1);
    }
}

uint32_t Element::parse(const String& text, uint32_t pos) { return parseIn(text, pos, viewsDocument(text)); }

uint32_t Element::parseIn(const String& text, uint32_t pos, bool view) {
    DepthGuard depth("parse");
    uint32_t gt = findTagEnd(text, pos);
    if (gt == npos) {
        log(kLogTrace, "xml.Element", "parse", "cannot parse attributes");
        P2P_THROW(EXmlElement);
    }
    bool selfClosing = gt > 0 && text[gt - 1] == '/';
    uint32_t scanEnd = selfClosing ? gt - 1 : gt;
    if (!view) noteChange();
    while (pos < scanEnd) {
        std::unique_ptr<Attribute> attribute(new Attribute);
        attribute->m_inDocument = view;
        pos = attribute->parseIn(text, pos, view);
        handleAttribute(attribute.release());
    }
    if (m_attributeCount != 0 || m_namespaces || scan::holds(m_name, ':')) resolveQualifiedNames();

    pos = gt + 1;
    if (selfClosing) {
        m_endOffset = pos;
        return pos;
    }
    // What the children inherit: the attributes stay as they are now.
    Attribute* xmlns = nullptr;
    for (Attribute* a = m_firstAttribute; a && !xmlns; a = a->m_next)
        if (a->m_name.length() == 5 && std::memcmp(a->m_name.data(), "xmlns", 5) == 0) xmlns = a;
    for (;;) {
        uint32_t lt = scan::findByte(text, pos, '<');
        if (lt == npos) {
            log(kLogTrace, "xml.Element", "fromXml", "no tag found: " + scan::excerpt(text, pos));
            if (pos < text.length()) appendText(text, pos, text.length(), view);
            return npos;
        }
        if (scan::startsWith(text, lt, "<!--", 4)) {
            appendText(text, pos, lt, view);
            std::unique_ptr<Comment> comment(new Comment);
            comment->m_inDocument = view;
            pos = comment->parse(text, lt);
            appendParsed(comment.release());
            continue;
        }
        if (scan::startsWith(text, lt, "<?xml", 5)) {
            appendText(text, pos, lt, view);
            uint32_t end = text.find("?>", 2, lt + 5, text.length());
            if (end == npos) {
                log(kLogTrace, "xml.Element", "parse", "bad xml file format: " + scan::excerpt(text, 0));
                P2P_THROW(EXmlElement);
            }
            pos = end + 2;
            continue;
        }
        appendText(text, pos, lt, view);
        uint32_t tagEnd = scan::findFirst(text, lt + 1, scan::kTagName);
        if (tagEnd == npos) {
            log(kLogError, "xml.element", "parse", "bad xml file format: " + scan::excerpt(text, lt + 1));
            P2P_THROW(EXmlElement);
        }
        String tagName = scan::lowerTrimmed(text, lt + 1, tagEnd, view);
        if (tagName.isEmpty() && text[tagEnd] == '/') {
            // A closing tag; its name is not compared with this element's.
            uint32_t close = scan::findByte(text, tagEnd, '>');
            if (close == npos) return npos;
            m_endOffset = close + 1;
            return m_endOffset;
        }
        bool counted = tagName.block() != nullptr;
        auto* child = new Element(std::move(tagName));
        child->m_inDocument = view;
        if (counted) child->noteChange();
        if (xmlns) {
            child->setNamespace(xmlns->value());
            if (m_namespaces) child->m_namespaces = std::make_unique<StringDict<String>>(*m_namespaces);
        }
        appendParsed(child);
        child->m_startOffset = pos;
        pos = child->parseIn(text, tagEnd, view);
    }
}

}  // namespace p2ptoolkit::xml
