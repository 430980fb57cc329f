// ArrayValue: an ordered list of Values addressed by index, over the
// toolkit's copy-on-write array. Elements are handles: storing a Value shares
// its body, and a clone shares the element storage until either changes.
#pragma once

#include "toolkit/libs/base/array.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/xmlrpc/objectvalue.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {

class ArrayValue : public ObjectValue {
public:
    // Empty, without storage.
    ArrayValue();
    // Shares the storage of `from`.
    explicit ArrayValue(const SerializeArray<Value, NoMutex>& from);
    ~ArrayValue() override;

    const char* className() const override { return "xmlrpc.ArrayValue"; }
    ObjectValue* clone() const override { return new ArrayValue(items); }
    // Same count and equal elements at each index.
    bool equals(const ObjectValue& other) const override;

    // The element at index. An array that holds no element raises EBadItem;
    // an index past the end gives the invalid value and leaves the array as
    // it is. A key designates the element of its leading decimal number.
    const Value& get(int index) const override;
    const Value& get(const String& key) const override;
    const Value& get(const char* key) const override;
    // The element, the array first grown to index + 1 (invalid elements) and
    // made private when its storage is shared. An index at or above 2^31
    // raises EBadItem.
    Value& get(Value& self, int index) override;
    Value& get(Value& self, const String& key) override;
    Value& get(Value& self, const char* key) override;
    void set(Value& self, int index, const Value& v) override;
    void set(Value& self, const String& key, const Value& v) override;
    void set(Value& self, const char* key, const Value& v) override;
    void append(Value& self, const Value& v) override;
    // The elements from `from` on (at most `count` of them), sharing their
    // bodies; the invalid value when from is not below the count.
    Value subArray(unsigned from) const override;
    Value subArray(unsigned from, unsigned count) const override;
    ArrayValue& asArray(Value&) override { return *this; }
    const ArrayValue& asArray() const override { return *this; }
    int size() const override { return static_cast<int>(items.size()); }
    bool isEmpty() const override { return items.size() == 0; }

    void appendXml(std::string& out) const override;
    // One "<param>" per element.
    void appendParamXml(std::string& out) const override;
    using ObjectValue::fromXml;
    // "<data>", then values until the next thing is not a "<value>"; an
    // element that does not decode fails the array.
    bool fromXml(const String& xml, int& pos, int level) override;

    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    SerializeArray<Value, NoMutex> items;
};

}  // namespace p2ptoolkit::xmlrpc
