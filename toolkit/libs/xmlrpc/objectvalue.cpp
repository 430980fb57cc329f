#include "toolkit/libs/xmlrpc/objectvalue.h"

#include "toolkit/libs/xmlrpc/value.h"
#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

// Each operation throws from its own line, so the exception's text tells
// which operation the kind refused.

ObjectValue::~ObjectValue() = default;

int ObjectValue::asInteger() const { P2P_THROW(EBadType); }

double ObjectValue::asDouble() const { P2P_THROW(EBadType); }

bool ObjectValue::asBoolean() const { P2P_THROW(EBadType); }

String ObjectValue::asString() const { P2P_THROW(EBadType); }

Memory ObjectValue::asBinary() const { P2P_THROW(EBadType); }

DateTime ObjectValue::asDateTime() const { P2P_THROW(EBadType); }

const Value& ObjectValue::get(int) const { P2P_THROW(EBadType); }

const Value& ObjectValue::get(const String&) const { P2P_THROW(EBadType); }

const Value& ObjectValue::get(const char*) const { P2P_THROW(EBadType); }

Value& ObjectValue::get(Value&, int) { P2P_THROW(EBadType); }

Value& ObjectValue::get(Value&, const String&) { P2P_THROW(EBadType); }

Value& ObjectValue::get(Value&, const char*) { P2P_THROW(EBadType); }

void ObjectValue::set(Value&, int, const Value&) { P2P_THROW(EBadType); }

void ObjectValue::set(Value&, const String&, const Value&) { P2P_THROW(EBadType); }

void ObjectValue::set(Value&, const char*, const Value&) { P2P_THROW(EBadType); }

void ObjectValue::append(Value&, const Value&) { P2P_THROW(EBadType); }

int ObjectValue::size() const { P2P_THROW(EBadType); }

Value ObjectValue::subArray(unsigned, unsigned) const { P2P_THROW(EBadType); }

Value ObjectValue::subArray(unsigned) const { P2P_THROW(EBadType); }

ArrayValue& ObjectValue::asArray(Value&) { P2P_THROW(EBadType); }

StructValue& ObjectValue::asStruct(Value&) { P2P_THROW(EBadType); }

const ArrayValue& ObjectValue::asArray() const { P2P_THROW(EBadType); }

const StructValue& ObjectValue::asStruct() const { P2P_THROW(EBadType); }

bool ObjectValue::hasMember(const char*) const { return false; }

bool ObjectValue::hasMember(const String&) const { return false; }

String ObjectValue::toXml() const {
    std::string out;
    appendXml(out);
    return String::copy(out);
}

String ObjectValue::toParamXml() const {
    std::string out;
    appendParamXml(out);
    return String::copy(out);
}

void ObjectValue::appendParamXml(std::string& out) const {
    out.append(tags::param.data(), tags::param.length());
    appendXml(out);
    out.append(tags::paramEnd.data(), tags::paramEnd.length());
}

}  // namespace p2ptoolkit::xmlrpc
