#include "toolkit/libs/xml/text.h"

namespace p2ptoolkit::xml {

Node* Text::create() { return new Text(); }

void Text::readKeyed(IKeyReader&) { P2P_THROW(ENotImplemented); }

void Text::writeKeyed(IKeyWriter&) { P2P_THROW(ENotImplemented); }

void Text::read(IReader& reader) {
    noteChange();
    reader.read(m_content);
}

void Text::write(IWriter& writer) { writer.write(content()); }

String Text::toXml(const String&) const { return content(); }

}  // namespace p2ptoolkit::xml
