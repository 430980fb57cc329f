#include "toolkit/libs/xmlrpc/booleanvalue.h"

#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

bool BooleanValue::equals(const ObjectValue& other) const {
    return other.type == kBoolean && static_cast<const BooleanValue&>(other).value == value;
}

void BooleanValue::appendXml(std::string& out) const {
    out += value ? "<value><boolean>1</boolean></value>" : "<value><boolean>0</boolean></value>";
}

bool BooleanValue::fromXml(const String& xml, int& pos, int) {
    const char* end = xml.data() + xml.length();
    int32_t v = 0;
    const char* stop = scanInt(xml.data() + pos, end, v);
    if (!stop || (v != 0 && v != 1) || !onlySpaceToTag(stop, end)) return false;
    value = v == 1;
    pos = static_cast<int>(stop - xml.data());
    return true;
}

void BooleanValue::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "boolean")) c->read(value);
}

void BooleanValue::read(IReader& reader) { reader.read(value); }

void BooleanValue::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("boolean")) c->write(value);
}

void BooleanValue::write(IWriter& writer) { writer.write(value); }

}  // namespace p2ptoolkit::xmlrpc
