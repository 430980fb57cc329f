#include "toolkit/libs/xml/attribute.h"

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xml/scan.h"

namespace p2ptoolkit::xml {

Attribute::~Attribute() {
    // The chain is deleted here, one by one, not by recursion.
    Attribute* rest = m_next;
    m_next = nullptr;
    while (rest) {
        Attribute* after = rest->m_next;
        rest->m_next = nullptr;
        delete rest;
        rest = after;
    }
}

void Attribute::readKeyed(IKeyReader&) { P2P_THROW(ENotImplemented); }

void Attribute::writeKeyed(IKeyWriter&) { P2P_THROW(ENotImplemented); }

void Attribute::write(IWriter& writer) {
    writer.write(name());
    writer.write(value());
}

void Attribute::read(IReader& reader) {
    noteChange();
    reader.read(m_name);
    String value;
    reader.read(value);
    m_value.setText(value.trim());
    m_value.setQuoteStyle(AttributeValue::kDoubleQuotes);
    // The form does not store whether the attribute had a value: one that
    // has a text had one, so that printing the tree keeps it.
    m_hasValue = !m_value.text().isEmpty();
}

String Attribute::toXml() const {
    if (!m_hasValue) return name();
    if (m_value.m_text.isEmpty()) {
        if (m_name == "xmlns") return String();
        if (m_value.quoteStyle() == AttributeValue::kNoQuotes) return m_name + '=';
    }
    return m_name + '=' + m_value.toXml();
}

uint32_t Attribute::parse(const String& text, uint32_t pos) {
    return parseIn(text, pos, m_inDocument && viewsDocument(this, text));
}

uint32_t Attribute::parseIn(const String& text, uint32_t pos, bool view) {
    uint32_t start = scan::skipBlanks(text, pos);
    if (start == String::npos) return String::npos;
    uint32_t nameEnd = scan::findFirst(text, start, scan::kAttributeName);
    if (nameEnd == String::npos) nameEnd = text.length();
    if (nameEnd == start) return String::npos;
    if (!view) noteChange();
    m_name = documentSlice(text, start, nameEnd - start, view);
    uint32_t p = scan::skipBlanks(text, nameEnd);
    if (p == String::npos) return String::npos;
    if (text[p] != '=') {
        m_hasValue = false;
        return p;
    }
    uint32_t q = scan::skipBlanks(text, p + 1);
    if (q == String::npos) {
        log(kLogError, "Attribute", "parse", "invalid attribute value (missing value with =)");
        P2P_THROW(EXmlAttribute);
    }
    m_hasValue = true;
    uint32_t r;
    try {
        r = m_value.parse(text, q, view);
    } catch (const EXmlAttributeValue& e) {
        P2P_LOG_CAUGHT(e);
        P2P_THROW(EXmlAttribute);
    }
    if (m_value.m_text.block()) noteChange();
    uint32_t s = scan::skipBlanks(text, r);
    if (s == String::npos || text[s] == '>' || text[s] == '/') return String::npos;
    return s;
}

}  // namespace p2ptoolkit::xml
