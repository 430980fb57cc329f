#include "toolkit/libs/xmlrpc/faultvalue.h"

#include "toolkit/libs/base/stringaddition.h"
#include "toolkit/libs/xmlrpc/structvalue.h"
#include "toolkit/libs/xmlrpc/value.h"
#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

bool FaultValue::equals(const ObjectValue& other) const {
    if (other.type != kFault) return false;
    const auto& fault = static_cast<const FaultValue&>(other);
    return fault.code == code && fault.text == text;
}

String FaultValue::asString() const { return String::fromUInt(static_cast<uint32_t>(code)) + ": " + text; }

void FaultValue::appendXml(std::string& out) const {
    // "faultCode" sorts before "faultString".
    out += "<value><struct><member><name>faultCode</name><value><i4>";
    appendInt(out, code);
    out += "</i4></value></member><member><name>faultString</name><value>";
    appendEscapedXml(out, text.data(), text.length());
    out += "</value></member></struct></value>";
}

bool FaultValue::fromXml(const String& xml, int& pos, int level) {
    StructValue members;
    if (!members.fromXml(xml, pos, level)) return false;
    const int32_t c = members.get(tags::faultCode).asInteger();
    const String t = members.get(tags::faultString).asString();
    code = c;
    text = t;
    return true;
}

void FaultValue::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "code")) {
        unsigned v = 0;
        c->read(v);
        code = static_cast<int32_t>(v);
    }
    if (IKeyReader* c = child(reader, "msg")) c->read(text);
}

void FaultValue::read(IReader& reader) {
    unsigned v = 0;
    reader.read(v);
    code = static_cast<int32_t>(v);
    reader.read(text);
}

void FaultValue::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("code")) c->write(static_cast<unsigned>(code));
    if (IKeyWriter* c = writer.key("msg")) c->write(text);
}

void FaultValue::write(IWriter& writer) {
    writer.write(static_cast<unsigned>(code));
    writer.write(text);
}

}  // namespace p2ptoolkit::xmlrpc
