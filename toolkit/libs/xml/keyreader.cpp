#include "toolkit/libs/xml/keyreader.h"

#include <cstring>

#include "toolkit/libs/base/base64.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/entities.h"
#include "toolkit/libs/xml/text.h"

namespace p2ptoolkit::xml {

KeyReader::KeyReader(Element* element) noexcept : m_element(element), m_readTo(nullptr) {}

KeyReader::~KeyReader() = default;

KeyReader* KeyReader::childReader(Element* child) {
    child->setConsumed(true);
    if (!m_child) {
        m_child.reset(new KeyReader(child));
    } else {
        m_child->m_element = child;
        m_child->m_readTo = nullptr;
    }
    return m_child.get();
}

Node* KeyReader::unread() {
    Node* node = m_readTo ? m_readTo->next() : m_element->firstChild();
    while (node && (node->type() != Node::kElement || node->isConsumed())) {
        m_readTo = node;
        node = node->next();
    }
    return node;
}

Element* KeyReader::find(const char* name, uint32_t n) { return Element::findFrom(unread(), name, n); }

IKeyReader* KeyReader::key(const String& name) {
    Element* child = find(name.data(), name.length());
    if (!child) P2P_THROW(EKeyReader);
    return childReader(child);
}

IKeyReader* KeyReader::key(const char* name) {
    Element* child = find(name, static_cast<uint32_t>(std::strlen(name)));
    if (!child) P2P_THROW(EKeyReader);
    return childReader(child);
}

unsigned KeyReader::count(const String& name) { return Element::countFrom(unread(), name.data(), name.length()); }

unsigned KeyReader::count(const char* name) {
    return Element::countFrom(unread(), name, static_cast<uint32_t>(std::strlen(name)));
}

bool KeyReader::has(const String& name) { return find(name.data(), name.length()) != nullptr; }

bool KeyReader::has(const char* name) { return find(name, static_cast<uint32_t>(std::strlen(name))) != nullptr; }

bool KeyReader::hasAttribute(const char* name) { return m_element->findAttribute(name) != nullptr; }

String KeyReader::attributeValue(const char* name) {
    Attribute* attribute = m_element->findAttribute(name);
    return attribute ? decodeValue(attribute->value()) : String();
}

bool KeyReader::valueText(String& text) const {
    for (Node* c = m_element->firstChild(); c; c = c->next()) {
        if (c->type() == Node::kText) {
            text = decodeValue(static_cast<const Text*>(c)->content());
            return true;
        }
    }
    return false;
}

String KeyReader::valueText() const {
    String text;
    valueText(text);
    return text;
}

void KeyReader::read(ISerialize& object) { object.readKeyed(*this); }

void KeyReader::read(String& s) { s = valueText(); }

void KeyReader::read(char& c) {
    String text = valueText();
    c = text.isEmpty() ? 0 : text[0];
}

// The writer puts an unsigned char out as a decimal number: it is read back
// as one, cut to 8 bits.
void KeyReader::read(unsigned char& c) { c = static_cast<unsigned char>(valueText().toInt()); }

void KeyReader::read(bool& b) {
    String text = valueText();
    if (text.equalsIgnoreCase("true", 4) || text.equalsIgnoreCase("yes", 3) || text == "1") {
        b = true;
        return;
    }
    if (text.equalsIgnoreCase("false", 5) || text.equalsIgnoreCase("no", 2) || text == "0") {
        b = false;
        return;
    }
    log(kLogTrace, "xml.KeyReader", "read", "cannot read boolean");
    P2P_THROW(EKeyReader);
}

void KeyReader::read(int& v) { v = valueText().toLong(); }

void KeyReader::read(short& v) { v = static_cast<short>(valueText().toLong()); }

void KeyReader::read(unsigned& v) { v = static_cast<unsigned>(valueText().toInt()); }

void KeyReader::read(unsigned short& v) { v = valueText().toUShort(); }

void KeyReader::readBlob(Memory& m) {
    String text;
    if (!valueText(text)) {
        m = Memory();
        return;
    }
    m = base64Decode(text);
}

void KeyReader::read(Memory&, unsigned) { P2P_THROW(EKeyReader); }
void KeyReader::read(void*, unsigned) { P2P_THROW(EKeyReader); }
unsigned KeyReader::remaining() { P2P_THROW(EKeyReader); }
unsigned KeyReader::tell() { P2P_THROW(EKeyReader); }
void KeyReader::seek(unsigned) { P2P_THROW(EKeyReader); }

}  // namespace p2ptoolkit::xml
