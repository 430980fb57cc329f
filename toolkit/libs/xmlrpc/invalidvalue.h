// InvalidValue: the body of a Value that holds nothing. The first index or
// append operation through a handle makes that handle an array, the first
// name operation a struct; the invalid body itself never changes, so every
// other handle on it stays invalid.
#pragma once

#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class InvalidValue : public ObjectValue {
public:
    InvalidValue() noexcept : ObjectValue(kInvalid) {}

    // The process-wide invalid body that default Values share.
    static const gc::Ptr<ObjectValue>& shared() noexcept;

    const char* className() const override { return "xmlrpc.InvalidValue"; }
    ObjectValue* clone() const override { return new InvalidValue; }
    bool equals(const ObjectValue& other) const override { return other.type == kInvalid; }

    Value& get(Value& self, const char* key) override;
    Value& get(Value& self, const String& key) override;
    Value& get(Value& self, int index) override;
    void set(Value& self, const char* key, const Value& v) override;
    void set(Value& self, const String& key, const Value& v) override;
    void set(Value& self, int index, const Value& v) override;
    ArrayValue& asArray(Value& self) override;
    StructValue& asStruct(Value& self) override;
    void append(Value& self, const Value& v) override;
    using ObjectValue::asArray;
    using ObjectValue::asStruct;
    using ObjectValue::get;
    using ObjectValue::set;

    int size() const override { return 0; }
    bool isEmpty() const override { return true; }

    String toParamXml() const override { return String(); }
    void appendXml(std::string&) const override {}
    void appendParamXml(std::string&) const override {}
    using ObjectValue::fromXml;
    bool fromXml(const String&, int&, int) override { return false; }

    void readKeyed(IKeyReader&) override {}
    void read(IReader&) override {}
    void writeKeyed(IKeyWriter&) override {}
    void write(IWriter&) override {}
};

}  // namespace p2ptoolkit::xmlrpc
