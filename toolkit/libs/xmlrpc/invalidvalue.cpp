#include "toolkit/libs/xmlrpc/invalidvalue.h"

#include "toolkit/libs/xmlrpc/arrayvalue.h"
#include "toolkit/libs/xmlrpc/structvalue.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {

// Each conversion installs the new container in `self`, which releases self's
// hold on this body; `this` may be gone afterwards and is not touched again.
// The argument is copied first, since it may be `self` itself.

const gc::Ptr<ObjectValue>& InvalidValue::shared() noexcept {
    // Built on first use, so that it exists before any static Value and
    // outlives every one built before it.
    static const gc::Ptr<ObjectValue> body(new InvalidValue);
    return body;
}

Value& InvalidValue::get(Value& self, const char* key) {
    ObjectValue* fresh = new StructValue;
    self = fresh;
    return fresh->get(self, key);
}

Value& InvalidValue::get(Value& self, const String& key) {
    ObjectValue* fresh = new StructValue;
    self = fresh;
    return fresh->get(self, key);
}

Value& InvalidValue::get(Value& self, int index) {
    ObjectValue* fresh = new ArrayValue;
    self = fresh;
    return fresh->get(self, index);
}

void InvalidValue::set(Value& self, const char* key, const Value& v) {
    Value kept(v);
    ObjectValue* fresh = new StructValue;
    self = fresh;
    fresh->set(self, key, kept);
}

void InvalidValue::set(Value& self, const String& key, const Value& v) {
    Value kept(v);
    String name(key);
    ObjectValue* fresh = new StructValue;
    self = fresh;
    fresh->set(self, name, kept);
}

void InvalidValue::set(Value& self, int index, const Value& v) {
    Value kept(v);
    ObjectValue* fresh = new ArrayValue;
    self = fresh;
    fresh->set(self, index, kept);
}

ArrayValue& InvalidValue::asArray(Value& self) {
    ArrayValue* fresh = new ArrayValue;
    self = fresh;
    return *fresh;
}

StructValue& InvalidValue::asStruct(Value& self) {
    StructValue* fresh = new StructValue;
    self = fresh;
    return *fresh;
}

void InvalidValue::append(Value& self, const Value& v) {
    Value kept(v);
    ObjectValue* fresh = new ArrayValue;
    self = fresh;
    fresh->append(self, kept);
}

}  // namespace p2ptoolkit::xmlrpc
