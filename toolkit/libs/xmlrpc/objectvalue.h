// ObjectValue: the reference-counted body behind every xmlrpc::Value. The
// class of the body is the kind of the value; an operation that a kind does
// not support raises EBadType. Also the exceptions of the value layer and the
// nine date-time numbers.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/gcobject.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/serialize.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit::xmlrpc {

P2P_DECLARE_EXCEPTION(EXmlRpc, Exception);
P2P_DECLARE_EXCEPTION(EValue, EXmlRpc);
P2P_DECLARE_EXCEPTION(EBadType, EValue);

class Value;
class ArrayValue;
class StructValue;

// The kind codes.
enum ValueType : int32_t {
    kInvalid = 0,
    kInteger = 1,
    kDouble = 2,
    kBoolean = 3,
    kString = 4,
    kDateTime = 5,
    kArray = 6,
    kStruct = 7,
    kBase64 = 8,
    kFault = 9,
};

// The nine numbers of a date-time value, in the field order of the C
// `struct tm`, but holding the numbers as they stand in the text: the year as
// written (2024) and the month 1 to 12.
struct DateTime {
    int32_t second = 0;
    int32_t minute = 0;
    int32_t hour = 0;
    int32_t day = 0;
    int32_t month = 0;
    int32_t year = 0;
    int32_t weekday = 0;
    int32_t yearDay = 0;
    int32_t daylight = 0;

    bool operator==(const DateTime&) const = default;
};

// Nesting of values read from text or from an archive is limited: a value
// deeper than this (the outermost value has level 1) fails the read.
constexpr int kMaxNesting = 64;

class ObjectValue : public gc::ObjectDelete, public ISerialize {
public:
    explicit ObjectValue(int32_t kind) noexcept : type(kind) {}
    ~ObjectValue() override;

    // A new body of the same kind and content, not yet counted.
    virtual ObjectValue* clone() const = 0;
    virtual bool equals(const ObjectValue& other) const = 0;

    virtual int asInteger() const;
    virtual double asDouble() const;
    virtual bool asBoolean() const;
    virtual String asString() const;
    virtual Memory asBinary() const;
    virtual DateTime asDateTime() const;

    virtual const Value& get(const char* key) const;
    virtual const Value& get(const String& key) const;
    virtual const Value& get(int index) const;
    // The element or member, created when missing. `self` is the handle the
    // call came through: an invalid body replaces itself there by a container.
    virtual Value& get(Value& self, const char* key);
    virtual Value& get(Value& self, const String& key);
    virtual Value& get(Value& self, int index);
    virtual void set(Value& self, const char* key, const Value& v);
    virtual void set(Value& self, const String& key, const Value& v);
    virtual void set(Value& self, int index, const Value& v);
    virtual Value subArray(unsigned from) const;
    virtual Value subArray(unsigned from, unsigned count) const;
    virtual ArrayValue& asArray(Value& self);
    virtual const ArrayValue& asArray() const;
    virtual StructValue& asStruct(Value& self);
    virtual const StructValue& asStruct() const;
    virtual int size() const;
    virtual bool isEmpty() const = 0;
    virtual bool hasMember(const char* key) const;
    virtual bool hasMember(const String& key) const;
    virtual void append(Value& self, const Value& v);

    // "<param>" + toXml() + "</param>".
    virtual String toParamXml() const;
    virtual String toXml() const;
    // Appends the value text to out; the empty text for the invalid kind.
    virtual void appendXml(std::string& out) const = 0;
    virtual void appendParamXml(std::string& out) const;
    // Reads the content of this kind, pos just after the type tag; `level`
    // is the nesting level of the value being read (1 for the outermost).
    // False when the text does not decode; pos is then to be restored by the
    // caller.
    virtual bool fromXml(const String& xml, int& pos, int level) = 0;
    bool fromXml(const String& xml, int& pos) { return fromXml(xml, pos, 1); }

    const int32_t type;

protected:
    // The child of that name of a keyed reader, or null when there is none.
    static IKeyReader* child(IKeyReader& reader, const char* name) {
        return reader.has(name) ? reader.key(name) : nullptr;
    }
};

}  // namespace p2ptoolkit::xmlrpc
