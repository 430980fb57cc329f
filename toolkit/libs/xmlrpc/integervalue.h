// IntegerValue: a signed 32-bit integer, written "<i4>", read from "<i4>" or
// "<int>".
#pragma once

#include <cstdint>

#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class IntegerValue : public ObjectValue {
public:
    IntegerValue() noexcept : ObjectValue(kInteger), value(0) {}
    explicit IntegerValue(int v) noexcept : ObjectValue(kInteger), value(v) {}

    const char* className() const override { return "xmlrpc.IntegerValue"; }
    ObjectValue* clone() const override { return new IntegerValue(value); }
    bool equals(const ObjectValue& other) const override;

    int asInteger() const override { return value; }
    bool isEmpty() const override { return value == 0; }

    void appendXml(std::string& out) const override;
    using ObjectValue::fromXml;
    bool fromXml(const String& xml, int& pos, int level) override;

    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    int32_t value;
};

}  // namespace p2ptoolkit::xmlrpc
