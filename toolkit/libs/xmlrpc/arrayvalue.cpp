#include "toolkit/libs/xmlrpc/arrayvalue.h"

#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

namespace {

// A new array body of `count` elements from `from` of the block.
Value slice(const gc::Ptr<ArrayBlock<Value>>& block, uint32_t from, uint32_t count) {
    ArrayValue* sub = new ArrayValue;
    Value result(sub);
    sub->items.reserve(count);
    for (uint32_t k = 0; k < count; ++k) sub->items.append(block->elements[from + k]);
    return result;
}

}  // namespace

ArrayValue::ArrayValue() : ObjectValue(kArray), items(String("element")) {}

ArrayValue::ArrayValue(const SerializeArray<Value, NoMutex>& from) : ObjectValue(kArray), items(from) {}

ArrayValue::~ArrayValue() = default;

bool ArrayValue::equals(const ObjectValue& other) const {
    if (other.type != kArray) return false;
    const gc::Ptr<ArrayBlock<Value>> mine = items.sharedBlock();
    const gc::Ptr<ArrayBlock<Value>> theirs = static_cast<const ArrayValue&>(other).items.sharedBlock();
    const uint32_t n = mine ? mine->count : 0;
    if (n != (theirs ? theirs->count : 0)) return false;
    for (uint32_t k = 0; k < n; ++k)
        if (mine->elements[k] != theirs->elements[k]) return false;
    return true;
}

const Value& ArrayValue::get(int index) const {
    const gc::Ptr<ArrayBlock<Value>> block = items.sharedBlock();
    if (!block || block->count == 0) P2P_THROW(EBadItem);
    if (index < 0 || static_cast<uint32_t>(index) >= block->count) return Value::invalid;
    // The storage outlives `block`: this array still holds it.
    return block->elements[index];
}

const Value& ArrayValue::get(const String& key) const { return get(key.toInt()); }

const Value& ArrayValue::get(const char* key) const { return get(String::toInt(key)); }

Value& ArrayValue::get(Value&, int index) {
    if (!items.hasBlock()) items.reserve(0);
    return items.at(static_cast<uint32_t>(index));
}

Value& ArrayValue::get(Value& self, const String& key) { return get(self, key.toInt()); }

Value& ArrayValue::get(Value& self, const char* key) { return get(self, String::toInt(key)); }

void ArrayValue::set(Value&, int index, const Value& v) { items.set(static_cast<uint32_t>(index), v); }

void ArrayValue::set(Value& self, const String& key, const Value& v) { set(self, key.toInt(), v); }

void ArrayValue::set(Value& self, const char* key, const Value& v) { set(self, String::toInt(key), v); }

void ArrayValue::append(Value&, const Value& v) { items.append(v); }

Value ArrayValue::subArray(unsigned from) const {
    const gc::Ptr<ArrayBlock<Value>> block = items.sharedBlock();
    if (!block || from >= block->count) return Value();
    return slice(block, from, block->count - from);
}

Value ArrayValue::subArray(unsigned from, unsigned count) const {
    const gc::Ptr<ArrayBlock<Value>> block = items.sharedBlock();
    if (!block || from >= block->count) return Value();
    // Never past the last element.
    if (count > block->count - from) count = block->count - from;
    return slice(block, from, count);
}

void ArrayValue::appendXml(std::string& out) const {
    out += "<value><array><data>";
    if (const gc::Ptr<ArrayBlock<Value>> block = items.sharedBlock())
        for (uint32_t k = 0; k < block->count; ++k) block->elements[k].appendXml(out);
    out += "</data></array></value>";
}

void ArrayValue::appendParamXml(std::string& out) const {
    const gc::Ptr<ArrayBlock<Value>> block = items.sharedBlock();
    if (!block) return;
    for (uint32_t k = 0; k < block->count; ++k) {
        appendText(out, tags::param);
        block->elements[k].appendXml(out);
        appendText(out, tags::paramEnd);
    }
}

bool ArrayValue::fromXml(const String& xml, int& pos, int level) {
    if (!expectTag(tags::data, xml, pos)) return false;
    // The storage grows by doubling while reading: the array's own growth
    // by a fifth would rebuild it too often for long arrays.
    uint32_t count = 0;
    uint32_t room = 0;
    for (;;) {
        int next = pos;
        if (!expectTag(tags::value, xml, next)) break;
        Value element;
        if (!element.fromXml(xml, pos, level + 1)) return false;
        if (count == room) items.reserve(room = room ? room * 2 : 8);
        items.append(std::move(element));
        ++count;
    }
    expectTag(tags::dataEnd, xml, pos);  // may be missing
    return true;
}

void ArrayValue::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "array")) c->read(static_cast<ISerialize&>(items));
}

void ArrayValue::read(IReader& reader) { reader.read(static_cast<ISerialize&>(items)); }

void ArrayValue::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("array")) c->write(static_cast<ISerialize&>(items));
}

void ArrayValue::write(IWriter& writer) { writer.write(static_cast<ISerialize&>(items)); }

}  // namespace p2ptoolkit::xmlrpc
