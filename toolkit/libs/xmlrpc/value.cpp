#include "toolkit/libs/xmlrpc/value.h"

#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/xmlrpc/arrayvalue.h"
#include "toolkit/libs/xmlrpc/base64value.h"
#include "toolkit/libs/xmlrpc/booleanvalue.h"
#include "toolkit/libs/xmlrpc/datetimevalue.h"
#include "toolkit/libs/xmlrpc/doublevalue.h"
#include "toolkit/libs/xmlrpc/faultvalue.h"
#include "toolkit/libs/xmlrpc/integervalue.h"
#include "toolkit/libs/xmlrpc/invalidvalue.h"
#include "toolkit/libs/xmlrpc/stringvalue.h"
#include "toolkit/libs/xmlrpc/structvalue.h"
#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

namespace {

// The nesting level of the Value being read from an archive on this thread.
thread_local int t_archiveLevel = 0;

class ArchiveLevel {
public:
    ArchiveLevel() noexcept : m_level(++t_archiveLevel) {}
    ~ArchiveLevel() { --t_archiveLevel; }
    ArchiveLevel(const ArchiveLevel&) = delete;
    ArchiveLevel& operator=(const ArchiveLevel&) = delete;
    bool tooDeep() const noexcept { return m_level > kMaxNesting; }

private:
    int m_level;
};

// A new default body of a kind code, null for the invalid kind and unknown codes.
ObjectValue* newBody(unsigned kind) {
    switch (kind) {
        case kInteger:
            return new IntegerValue;
        case kDouble:
            return new DoubleValue;
        case kBoolean:
            return new BooleanValue;
        case kString:
            return new StringValue;
        case kDateTime:
            return new DateTimeValue;
        case kArray:
            return new ArrayValue;
        case kStruct:
            return new StructValue;
        case kBase64:
            return new Base64Value;
        case kFault:
            return new FaultValue;
        default:
            return nullptr;
    }
}

// The body that a type tag introduces, null for a tag that is not one.
ObjectValue* bodyForTag(const String& tag) {
    if (tag.isEmpty() || tag == tags::string) return new StringValue;
    if (tag == tags::i4 || tag == tags::int_) return new IntegerValue;
    if (tag == tags::boolean) return new BooleanValue;
    if (tag == tags::double_) return new DoubleValue;
    if (tag == tags::dateTime) return new DateTimeValue;
    if (tag == tags::array) return new ArrayValue;
    if (tag == tags::struct_) return new StructValue;
    if (tag == tags::base64) return new Base64Value;
    return nullptr;
}

}  // namespace

// Built at their place in the toolkit's static order, in this order; the
// invalid body itself is built on first use.
const Value P2P_STATIC_AT(xmlRpcConstants) Value::invalid;
const Value P2P_STATIC_AT(xmlRpcConstants) Value::faultUnknownMethod(1, String("unknown method name"));
const Value P2P_STATIC_AT(xmlRpcConstants) Value::faultNetworkTimeout(2, String("network timeout"));
const Value P2P_STATIC_AT(xmlRpcConstants) Value::faultBadParameter(3, String("bad parameter"));
const Value P2P_STATIC_AT(xmlRpcConstants) Value::faultBadConfiguration(4, String("bad configuration"));
const Value P2P_STATIC_AT(xmlRpcConstants) Value::faultNotFound(5, String("not found"));
const Value P2P_STATIC_AT(xmlRpcConstants) Value::faultInternalError(6, String("internal error"));
const Value P2P_STATIC_AT(xmlRpcConstants) Value::faultNoGateway(7, String("no gateway"));
const Value P2P_STATIC_AT(xmlRpcConstants) Value::faultGatewayNotConnected(8, String("gateway not connected"));

Value::Value() noexcept : object(InvalidValue::shared()) {}

Value::Value(bool b) : object(new BooleanValue(b)) {}

Value::Value(int i) : object(new IntegerValue(i)) {}

Value::Value(double d) : object(new DoubleValue(d)) {}

Value::Value(const String& s) : object(new StringValue(s)) {}

Value::Value(const char* s) : object(new StringValue(String::copy(s))) {}

Value::Value(int code, const String& text) : object(new FaultValue(code, text)) {}

Value::Value(const DateTime& dateTime) : object(new DateTimeValue(dateTime)) {}

Value::Value(const Memory& bytes) : object(new Base64Value(bytes)) {}

Value::Value(const SerializeArray<Value, NoMutex>& items) : object(new ArrayValue(items)) {}

Value::Value(const String& xml, int& pos) : object(InvalidValue::shared()) { fromXml(xml, pos); }

Value::Value(ObjectValue* body) noexcept : object(body) {
    if (!object) object = InvalidValue::shared();
}

Value::Value(const Value& other) noexcept : ISerialize(other), object(other.object) {}

Value::Value(Value&& other) noexcept : ISerialize(other), object(other.object) {}

Value& Value::operator=(const Value& other) noexcept {
    object = other.object;
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    std::swap(object, other.object);
    return *this;
}

Value& Value::operator=(ObjectValue* body) noexcept {
    if (body)
        object = body;
    else
        object = InvalidValue::shared();
    return *this;
}

Value::~Value() = default;

// The body may replace itself in *this (the invalid kind); it is reached
// through a raw pointer taken before the call.
Value& Value::get(int index) { return object->get(*this, index); }

Value& Value::get(const char* key) { return object->get(*this, key); }

Value& Value::get(const String& key) { return object->get(*this, key); }

void Value::set(int index, const Value& v) { object->set(*this, index, v); }

void Value::set(const char* key, const Value& v) { object->set(*this, key, v); }

void Value::set(const String& key, const Value& v) { object->set(*this, key, v); }

void Value::append(const Value& v) { object->append(*this, v); }

ArrayValue& Value::asArray() { return object->asArray(*this); }

StructValue& Value::asStruct() { return object->asStruct(*this); }

bool Value::operator!=(const Value& other) const {
    if (this == &other || object == other.object) return false;
    return !object->equals(*other.object);
}

bool Value::fromXml(const String& xml, int& pos, int level) {
    const int start = pos;
    const gc::Ptr<ObjectValue>& invalidBody = InvalidValue::shared();
    if (object != invalidBody) object = invalidBody;
    if (level > kMaxNesting) return false;
    if (!expectTag(tags::value, xml, pos)) return false;
    const int after = pos;
    const String tag = nextTag(xml, pos);
    gc::Ptr<ObjectValue> body;
    if (tag == tags::valueEnd) {
        // "<value></value>" or only white space inside: a string of it.
        body = new StringValue;
        pos = after;
    } else {
        body = bodyForTag(tag);
    }
    if (!body || !body->fromXml(xml, pos, level)) {
        pos = start;
        return false;
    }
    findTag(tags::valueEnd, xml, pos);  // may be missing
    std::swap(object, body);
    return true;
}

bool Value::fromFaultXml(const String& xml, int& pos) {
    const int start = pos;
    object = InvalidValue::shared();
    if (!expectTag(tags::value, xml, pos)) return false;
    if (nextTag(xml, pos) != tags::struct_) {
        pos = start;
        return false;
    }
    gc::Ptr<ObjectValue> body(new FaultValue);
    bool read = false;
    try {
        read = body->fromXml(xml, pos, 1);
    } catch (...) {
        pos = start;
        throw;
    }
    if (!read) {
        pos = start;
        return false;
    }
    findTag(tags::valueEnd, xml, pos);
    object = std::move(body);
    return true;
}

void Value::readKeyed(IKeyReader& reader) {
    ArchiveLevel level;
    try {
        unsigned kind = 0;
        if (reader.has("type")) reader.key("type")->read(kind);
        object = InvalidValue::shared();
        if (level.tooDeep()) P2P_THROW(EValue);
        if (ObjectValue* body = newBody(kind)) {
            object = body;
            if (reader.has("value")) reader.key("value")->read(static_cast<ISerialize&>(*body));
        }
    } catch (const Exception& e) {
        P2P_LOG_CAUGHT(e);
    }
}

void Value::read(IReader& reader) {
    ArchiveLevel level;
    unsigned kind = 0;
    reader.read(kind);
    object = InvalidValue::shared();
    if (level.tooDeep()) P2P_THROW(EValue);
    if (ObjectValue* body = newBody(kind)) {
        object = body;
        reader.read(static_cast<ISerialize&>(*body));
    }
}

void Value::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("type")) c->write(static_cast<unsigned>(type()));
    if (IKeyWriter* c = writer.key("value")) c->write(static_cast<ISerialize&>(*object));
}

void Value::write(IWriter& writer) {
    writer.write(static_cast<unsigned>(type()));
    writer.write(static_cast<ISerialize&>(*object));
}

}  // namespace p2ptoolkit::xmlrpc
