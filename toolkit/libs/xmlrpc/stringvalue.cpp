#include "toolkit/libs/xmlrpc/stringvalue.h"

#include "toolkit/libs/base/log.h"
#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

bool StringValue::equals(const ObjectValue& other) const {
    return other.type == kString && (&other == this || static_cast<const StringValue&>(other).value == value);
}

void StringValue::appendXml(std::string& out) const {
    out += "<value>";
    appendEscapedXml(out, value.data(), value.length());
    out += "</value>";
}

bool StringValue::fromXml(const String& xml, int& pos, int) {
    const uint32_t end = xml.find('<', static_cast<uint32_t>(pos));
    if (end == String::npos) {
        log(kLogTrace, "xmlrpc.StringValue", "fromXml", "no end tag");
        return false;
    }
    value = unescapeXml(xml.slice(static_cast<uint32_t>(pos), end - static_cast<uint32_t>(pos)));
    pos = static_cast<int>(end);
    return true;
}

void StringValue::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "string")) c->read(value);
}

void StringValue::read(IReader& reader) { reader.read(value); }

void StringValue::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("string")) c->write(value);
}

void StringValue::write(IWriter& writer) { writer.write(value); }

}  // namespace p2ptoolkit::xmlrpc
