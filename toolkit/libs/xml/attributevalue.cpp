#include "toolkit/libs/xml/attributevalue.h"

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xml/scan.h"

namespace p2ptoolkit::xml {

uint32_t AttributeValue::parse(const String& text, uint32_t pos, bool view) {
    uint32_t p = scan::skipBlanks(text, pos);
    if (p == String::npos) return String::npos;
    uint32_t begin;
    uint32_t end;
    uint32_t next;
    char c = text[p];
    if (c == '\'' || c == '"') {
        uint32_t close = scan::findByte(text, p + 1, c);
        if (close == String::npos) {
            log(kLogError, "xml.AttributeValue", "parse", "Problem with element: " + scan::excerpt(text, p));
            P2P_THROW(EXmlAttributeValue);
        }
        m_quoteStyle = c == '\'' ? kSingleQuotes : kDoubleQuotes;
        begin = p + 1;
        end = close;
        next = close + 1;
    } else {
        m_quoteStyle = kNoQuotes;
        next = scan::findFirst(text, p + 1, scan::kUnquotedValue);
        begin = p;
        end = next == String::npos ? text.length() : next;
    }
    m_position = p;
    m_text = scan::trimmed(text, begin, end, view);
    m_view = view;
    if (scan::holds(m_text, '&')) {
        m_text = m_text.replace(String("&quot;"), String("\"")).replace(String("&#39;"), String("'"));
        // Without either entity the text is returned as it was.
        m_view = view && !m_text.block();
    }
    return next;
}

String AttributeValue::toXml() const {
    switch (m_quoteStyle) {
        case kSingleQuotes:
            return '\'' + m_text.replace(String("'"), String("&#39;")) + '\'';
        case kDoubleQuotes:
            return '"' + m_text.replace(String("\""), String("&quot;")) + '"';
        default:
            // text(): a view must not leave unchanged.
            return text().replace(String("\""), String("&quot;")).replace(String("'"), String("&#39;"));
    }
}

}  // namespace p2ptoolkit::xml
