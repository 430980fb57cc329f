// xmlrpc::Value: the one data type of the XML-RPC layer. A small copyable
// handle on a shared, reference-counted body (ObjectValue) whose class is the
// value's kind: integer, double, boolean, string, date-time, array, struct,
// base64, fault or invalid. Copying a Value shares the body; every default
// Value shares one process-wide invalid body.
//
// Values carry no lock: bodies may be shared and released across threads,
// but a container must not be changed while another thread reads it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "toolkit/libs/base/array.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class Value : public ISerialize {
public:
    // The shared invalid body.
    Value() noexcept;
    Value(bool b);
    Value(int i);
    Value(double d);
    Value(const String& s);
    // A string value (not a boolean, as a bare pointer would become).
    Value(const char* s);
    // A fault value.
    Value(int code, const String& text);
    Value(const DateTime& dateTime);
    // A base64 value holding the bytes.
    explicit Value(const Memory& bytes);
    // An array value sharing the storage of `items`.
    Value(const SerializeArray<Value, NoMutex>& items);
    // Reads the value text at pos (see fromXml); the outcome is seen through
    // isValid.
    Value(const String& xml, int& pos);
    // Holds the body (counts it); a null body gives the invalid value.
    explicit Value(ObjectValue* body) noexcept;
    // Copies share the body. The handle is never empty: a Value moved from
    // keeps sharing its body, and one moved onto takes the target's old body
    // (the two exchange bodies), which spares the counting.
    Value(const Value& other) noexcept;
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other) noexcept;
    Value& operator=(Value&& other) noexcept;
    friend void swap(Value& a, Value& b) noexcept { std::swap(a.object, b.object); }
    // Makes `body` the held body (a null body gives the invalid value).
    Value& operator=(ObjectValue* body) noexcept;
    ~Value() override;

    int type() const noexcept { return object->type; }
    bool isValid() const noexcept { return type() != kInvalid; }
    bool isFault() const noexcept { return type() == kFault; }
    ObjectValue* body() const noexcept { return object.get(); }

    int asInteger() const { return object->asInteger(); }
    double asDouble() const { return object->asDouble(); }
    bool asBoolean() const { return object->asBoolean(); }
    String asString() const { return object->asString(); }
    Memory asBinary() const { return object->asBinary(); }
    DateTime asDateTime() const { return object->asDateTime(); }
    int size() const { return object->size(); }
    bool isEmpty() const { return object->isEmpty(); }
    bool hasMember(const char* key) const { return object->hasMember(key); }
    bool hasMember(const String& key) const { return object->hasMember(key); }

    const Value& operator[](int index) const { return object->get(index); }
    const Value& operator[](const char* key) const { return object->get(key); }
    const Value& operator[](const String& key) const { return object->get(key); }
    const Value& get(int index) const { return object->get(index); }
    const Value& get(const char* key) const { return object->get(key); }
    const Value& get(const String& key) const { return object->get(key); }
    // The element or member, created when missing; an invalid value becomes
    // an array (index) or a struct (name) first.
    Value& get(int index);
    Value& get(const char* key);
    Value& get(const String& key);
    void set(int index, const Value& v);
    void set(const char* key, const Value& v);
    void set(const String& key, const Value& v);
    void append(const Value& v);
    Value subArray(unsigned from) const { return object->subArray(from); }
    Value subArray(unsigned from, unsigned count) const { return object->subArray(from, count); }
    ArrayValue& asArray();
    const ArrayValue& asArray() const { return object->asArray(); }
    StructValue& asStruct();
    const StructValue& asStruct() const { return object->asStruct(); }

    // False for the same handle or body, else whether the bodies differ.
    bool operator!=(const Value& other) const;
    bool operator==(const Value& other) const { return !(*this != other); }

    // The value text, and the same as request parameters: one "<param>" per
    // element for an array, nothing for the invalid value.
    String toXml() const { return object->toXml(); }
    String toParamXml() const { return object->toParamXml(); }
    void appendXml(std::string& out) const { object->appendXml(out); }

    // Reads one "<value>" at pos. On success pos is just past its
    // "</value>". On failure pos is unchanged and the Value is invalid.
    bool fromXml(const String& xml, int& pos) { return fromXml(xml, pos, 1); }
    bool fromXml(const String& xml, int& pos, int level);
    // Reads the "<value><struct>" of a fault into a fault value. A missing
    // "faultCode" or "faultString" raises EBadItem, one without the needed
    // conversion EBadType.
    bool fromFaultXml(const String& xml, int& pos);

    // Keyed: a child "type" with the kind code and a child "value" with the
    // body. Plain: the kind code, then the body.
    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    static const Value invalid;
    static const Value faultUnknownMethod;
    static const Value faultNetworkTimeout;
    static const Value faultBadParameter;
    static const Value faultBadConfiguration;
    static const Value faultNotFound;
    static const Value faultInternalError;
    static const Value faultNoGateway;
    static const Value faultGatewayNotConnected;

private:
    gc::Ptr<ObjectValue> object;
};

}  // namespace p2ptoolkit::xmlrpc
