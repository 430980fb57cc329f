// StructValue: a set of named Values kept sorted by name (shorter names
// first, names of equal length by their bytes), over the toolkit's
// copy-on-write dictionary. Names are unique.
#pragma once

#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/xmlrpc/objectvalue.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {

class StructValue : public ObjectValue {
public:
    StructValue();
    explicit StructValue(const SerializeStringDict<Value, NoMutex>& from);
    ~StructValue() override;

    const char* className() const override { return "xmlrpc.StructValue"; }
    ObjectValue* clone() const override { return new StructValue(members); }
    // Same names with equal values.
    bool equals(const ObjectValue& other) const override;

    // The member of that name; a missing one raises EBadItem. An index looks
    // up the name of its decimal digits.
    const Value& get(const String& key) const override;
    const Value& get(const char* key) const override;
    const Value& get(int index) const override;
    // The member, added (invalid) when missing.
    Value& get(Value& self, const String& key) override;
    Value& get(Value& self, const char* key) override;
    Value& get(Value& self, int index) override;
    // Replaces the member's value, or adds the member.
    void set(Value& self, const String& key, const Value& v) override;
    void set(Value& self, const char* key, const Value& v) override;
    void set(Value& self, int index, const Value& v) override;
    bool hasMember(const char* key) const override;
    bool hasMember(const String& key) const override;
    StructValue& asStruct(Value&) override { return *this; }
    const StructValue& asStruct() const override { return *this; }
    int size() const override { return static_cast<int>(members.size()); }
    bool isEmpty() const override { return members.size() == 0; }

    void appendXml(std::string& out) const override;
    using ObjectValue::fromXml;
    // The members after "<struct>": each "<name>" (unescaped) and a value
    // that must decode. No "<member>" at all is an empty struct.
    bool fromXml(const String& xml, int& pos, int level) override;

    // The keyed form writes every member with its value.
    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    SerializeStringDict<Value, NoMutex> members;
};

}  // namespace p2ptoolkit::xmlrpc
