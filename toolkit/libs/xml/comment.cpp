#include "toolkit/libs/xml/comment.h"

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xml/scan.h"

namespace p2ptoolkit::xml {

Node* Comment::create() { return new Comment(); }

void Comment::readKeyed(IKeyReader&) { P2P_THROW(ENotImplemented); }

void Comment::writeKeyed(IKeyWriter&) { P2P_THROW(ENotImplemented); }

void Comment::read(IReader& reader) {
    noteChange();
    reader.read(m_text);
}

void Comment::write(IWriter& writer) { writer.write(text()); }

String Comment::toXml(const String& indent) const {
    if (m_text.isEmpty()) return String();
    return indent + "<!--\n" + indent + counted(m_text) + '\n' + indent + "-->";
}

String Comment::toScriptXml() const {
    if (m_text.isEmpty()) return String();
    return "<!--\r\n" + counted(m_text) + "\r\n// -->";
}

uint32_t Comment::parse(const String& text, uint32_t pos) {
    uint32_t start = pos;
    if (scan::startsWith(text, start, "<!--", 4)) start += 4;
    bool view = viewsDocument(text);
    if (!view) noteChange();
    uint32_t end = text.find("-->", 3, start, text.length());
    if (end != String::npos) {
        m_text = scan::trimmed(text, start, end, view);
        return end + 3;
    }
    end = text.find("-- >", 4, start, text.length());
    if (end != String::npos) {
        m_text = scan::trimmed(text, start, end, view);
        return end + 4;
    }
    log(kLogTrace, "xml.Comment", "parse", "bad xml file format: " + scan::excerpt(text, start));
    P2P_THROW(EXmlComment);
}

}  // namespace p2ptoolkit::xml
