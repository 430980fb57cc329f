#include "toolkit/libs/xmlrpc/structvalue.h"

#include <cstring>

#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

namespace {
using Block = SerializeStringDict<Value, NoMutex>::Block;

String indexName(int index) { return String::fromUInt(static_cast<uint32_t>(index)); }
}  // namespace

StructValue::StructValue() : ObjectValue(kStruct), members(String("element"), String("key"), String("value")) {}

StructValue::StructValue(const SerializeStringDict<Value, NoMutex>& from) : ObjectValue(kStruct), members(from) {}

StructValue::~StructValue() = default;

bool StructValue::equals(const ObjectValue& other) const {
    if (other.type != kStruct) return false;
    const gc::Ptr<Block> mine = members.sharedBlock();
    const gc::Ptr<Block> theirs = static_cast<const StructValue&>(other).members.sharedBlock();
    const uint32_t n = mine ? mine->count : 0;
    if (n != (theirs ? theirs->count : 0)) return false;
    for (uint32_t k = 0; k < n; ++k) {
        if (mine->elements[k].key != theirs->elements[k].key) return false;
        if (mine->elements[k].value != theirs->elements[k].value) return false;
    }
    return true;
}

const Value& StructValue::get(const String& key) const { return members.get(key); }

const Value& StructValue::get(const char* key) const { return members.get(String(key)); }

const Value& StructValue::get(int index) const { return members.get(indexName(index)); }

Value& StructValue::get(Value&, const String& key) { return members[key]; }

Value& StructValue::get(Value&, const char* key) { return members[String::copy(key)]; }

Value& StructValue::get(Value&, int index) { return members[indexName(index)]; }

void StructValue::set(Value&, const String& key, const Value& v) { members.set(key, v); }

void StructValue::set(Value&, const char* key, const Value& v) { members.set(String::copy(key), v); }

void StructValue::set(Value&, int index, const Value& v) { members.set(indexName(index), v); }

bool StructValue::hasMember(const char* key) const { return members.contains(String(key)); }

bool StructValue::hasMember(const String& key) const { return members.contains(key); }

void StructValue::appendXml(std::string& out) const {
    out += "<value><struct>";
    if (const gc::Ptr<Block> block = members.sharedBlock()) {
        for (uint32_t k = 0; k < block->count; ++k) {
            const String& name = block->elements[k].key;
            out += "<member><name>";
            appendEscapedXml(out, name.data(), name.length());
            out += "</name>";
            block->elements[k].value.appendXml(out);
            out += "</member>";
        }
    }
    out += "</struct></value>";
}

bool StructValue::fromXml(const String& xml, int& pos, int level) {
    if (!expectTag(tags::member, xml, pos)) return true;
    // Grown by doubling while reading (see ArrayValue::fromXml).
    uint32_t room = 0;
    for (;;) {
        if (!expectTag(tags::name, xml, pos)) return false;
        const uint32_t close = xml.find(tags::nameEnd, static_cast<uint32_t>(pos));
        if (close == String::npos) return false;
        const String name = unescapeXml(xml.mid(static_cast<uint32_t>(pos), close - static_cast<uint32_t>(pos)));
        pos = static_cast<int>(close + tags::nameEnd.length());
        Value member;
        if (!member.fromXml(xml, pos, level + 1)) return false;
        if (members.size() == room) members.reserve(room = room ? room * 2 : 8);
        members.set(name, member);
        expectTag(tags::memberEnd, xml, pos);  // may be missing
        if (!expectTag(tags::member, xml, pos)) return true;
    }
}

void StructValue::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "struct")) c->read(static_cast<ISerialize&>(members));
}

void StructValue::read(IReader& reader) { reader.read(static_cast<ISerialize&>(members)); }

void StructValue::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("struct")) c->write(static_cast<ISerialize&>(members));
}

void StructValue::write(IWriter& writer) { writer.write(static_cast<ISerialize&>(members)); }

}  // namespace p2ptoolkit::xmlrpc
