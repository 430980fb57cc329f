// Base64Value: bytes, written as their Base64 text.
#pragma once

#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class Base64Value : public ObjectValue {
public:
    Base64Value() noexcept : ObjectValue(kBase64) {}
    explicit Base64Value(const Memory& v) noexcept : ObjectValue(kBase64), bytes(v) {}

    const char* className() const override { return "xmlrpc.Base64Value"; }
    ObjectValue* clone() const override { return new Base64Value(bytes); }
    bool equals(const ObjectValue& other) const override;

    bool asBoolean() const override { return !bytes.isEmpty(); }
    Memory asBinary() const override { return bytes; }
    int size() const override { return static_cast<int>(bytes.size()); }
    bool isEmpty() const override { return bytes.isEmpty(); }

    void appendXml(std::string& out) const override;
    using ObjectValue::fromXml;
    // The text up to the next "<", unescaped and decoded. Only the Base64
    // alphabet, blanks and closing "=" may stand there.
    bool fromXml(const String& xml, int& pos, int level) override;

    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    Memory bytes;
};

}  // namespace p2ptoolkit::xmlrpc
