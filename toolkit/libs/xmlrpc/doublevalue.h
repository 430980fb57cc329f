// DoubleValue: a 64-bit IEEE double, written with six digits after the point.
#pragma once

#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class DoubleValue : public ObjectValue {
public:
    DoubleValue() noexcept : ObjectValue(kDouble), value(0.0) {}
    explicit DoubleValue(double v) noexcept : ObjectValue(kDouble), value(v) {}

    const char* className() const override { return "xmlrpc.DoubleValue"; }
    ObjectValue* clone() const override { return new DoubleValue(value); }
    // Numeric comparison: 0.0 equals -0.0, a NaN equals nothing.
    bool equals(const ObjectValue& other) const override;

    double asDouble() const override { return value; }
    bool isEmpty() const override { return value == 0.0; }

    void appendXml(std::string& out) const override;
    using ObjectValue::fromXml;
    bool fromXml(const String& xml, int& pos, int level) override;

    // Both forms keep the number exactly: keyed as its shortest round-trip
    // text, plain as the 64 bits of the double (low word first).
    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    double value;
};

}  // namespace p2ptoolkit::xmlrpc
