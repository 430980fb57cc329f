// BooleanValue: true or false, written "<boolean>1</boolean>" or
// "<boolean>0</boolean>".
#pragma once

#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class BooleanValue : public ObjectValue {
public:
    BooleanValue() noexcept : ObjectValue(kBoolean), value(false) {}
    explicit BooleanValue(bool v) noexcept : ObjectValue(kBoolean), value(v) {}

    const char* className() const override { return "xmlrpc.BooleanValue"; }
    ObjectValue* clone() const override { return new BooleanValue(value); }
    bool equals(const ObjectValue& other) const override;

    bool asBoolean() const override { return value; }
    bool isEmpty() const override { return !value; }

    void appendXml(std::string& out) const override;
    using ObjectValue::fromXml;
    // The number 0 or 1; anything else does not decode.
    bool fromXml(const String& xml, int& pos, int level) override;

    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    bool value;
};

}  // namespace p2ptoolkit::xmlrpc
