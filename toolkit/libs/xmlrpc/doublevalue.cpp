#include "toolkit/libs/xmlrpc/doublevalue.h"

#include <cstdint>
#include <cstring>

#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

bool DoubleValue::equals(const ObjectValue& other) const {
    return other.type == kDouble && static_cast<const DoubleValue&>(other).value == value;
}

void DoubleValue::appendXml(std::string& out) const {
    out += "<value><double>";
    appendDouble(out, value);
    out += "</double></value>";
}

bool DoubleValue::fromXml(const String& xml, int& pos, int) {
    const char* end = xml.data() + xml.length();
    double v = 0;
    const char* stop = scanDouble(xml.data() + pos, end, v);
    if (!stop || !onlySpaceToTag(stop, end)) return false;
    value = v;
    pos = static_cast<int>(stop - xml.data());
    return true;
}

void DoubleValue::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "double")) {
        String text;
        c->read(text);
        double v = 0;
        const char* end = text.data() + text.length();
        const char* stop = scanDouble(text.data(), end, v);
        if (stop && onlySpace(stop, end)) value = v;
    }
}

void DoubleValue::read(IReader& reader) {
    unsigned low = 0;
    unsigned high = 0;
    reader.read(low);
    reader.read(high);
    const uint64_t bits = uint64_t(high) << 32 | low;
    std::memcpy(&value, &bits, sizeof value);
}

void DoubleValue::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("double")) c->write(doubleText(value));
}

void DoubleValue::write(IWriter& writer) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    writer.write(static_cast<unsigned>(bits & 0xFFFFFFFFu));
    writer.write(static_cast<unsigned>(bits >> 32));
}

}  // namespace p2ptoolkit::xmlrpc
