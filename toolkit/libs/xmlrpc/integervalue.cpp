#include "toolkit/libs/xmlrpc/integervalue.h"

#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

bool IntegerValue::equals(const ObjectValue& other) const {
    return other.type == kInteger && static_cast<const IntegerValue&>(other).value == value;
}

void IntegerValue::appendXml(std::string& out) const {
    out += "<value><i4>";
    appendInt(out, value);
    out += "</i4></value>";
}

bool IntegerValue::fromXml(const String& xml, int& pos, int) {
    const char* begin = xml.data() + pos;
    const char* end = xml.data() + xml.length();
    int32_t v = 0;
    const char* stop = scanInt(begin, end, v);
    // The number must be all there is before the closing tag.
    if (!stop || !onlySpaceToTag(stop, end)) return false;
    value = v;
    pos = static_cast<int>(stop - xml.data());
    return true;
}

void IntegerValue::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "integer")) {
        unsigned v = 0;
        c->read(v);
        value = static_cast<int32_t>(v);
    }
}

void IntegerValue::read(IReader& reader) {
    unsigned v = 0;
    reader.read(v);
    value = static_cast<int32_t>(v);
}

void IntegerValue::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("integer")) c->write(static_cast<unsigned>(value));
}

void IntegerValue::write(IWriter& writer) { writer.write(static_cast<unsigned>(value)); }

}  // namespace p2ptoolkit::xmlrpc
