// StringValue: an 8-bit text, written escaped and without a type tag.
#pragma once

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class StringValue : public ObjectValue {
public:
    StringValue() noexcept : ObjectValue(kString) {}
    explicit StringValue(const String& v) noexcept : ObjectValue(kString), value(v) {}

    const char* className() const override { return "xmlrpc.StringValue"; }
    ObjectValue* clone() const override { return new StringValue(value); }
    bool equals(const ObjectValue& other) const override;

    // The text's leading decimal number, as the C library's atol (32 bits).
    int asInteger() const override { return value.toLong(); }
    // Any text but the empty one is true.
    bool asBoolean() const override { return !value.isEmpty(); }
    String asString() const override { return value; }
    int size() const override { return static_cast<int>(value.length()); }
    bool isEmpty() const override { return value.isEmpty(); }

    void appendXml(std::string& out) const override;
    using ObjectValue::fromXml;
    // The text up to the next "<", unescaped.
    bool fromXml(const String& xml, int& pos, int level) override;

    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    String value;
};

}  // namespace p2ptoolkit::xmlrpc
