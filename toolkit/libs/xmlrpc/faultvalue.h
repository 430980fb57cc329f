// FaultValue: the fault of a call, a code and a text. Its value text is that
// of a struct with the members "faultCode" (integer) and "faultString"
// (string); it is read only through Value::fromFaultXml.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class FaultValue : public ObjectValue {
public:
    FaultValue() noexcept : ObjectValue(kFault), code(0) {}
    FaultValue(int c, const String& t) noexcept : ObjectValue(kFault), code(c), text(t) {}

    const char* className() const override { return "xmlrpc.FaultValue"; }
    ObjectValue* clone() const override { return new FaultValue(code, text); }
    bool equals(const ObjectValue& other) const override;

    // The code as an unsigned 32-bit number, ": " and the text.
    String asString() const override;
    bool isEmpty() const override { return code == 0 && text.isEmpty(); }

    void appendXml(std::string& out) const override;
    using ObjectValue::fromXml;
    // Reads the struct content (pos just after "<struct>"). A missing member
    // raises EBadItem, a member without the conversion EBadType.
    bool fromXml(const String& xml, int& pos, int level) override;

    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    int32_t code;
    String text;
};

}  // namespace p2ptoolkit::xmlrpc
