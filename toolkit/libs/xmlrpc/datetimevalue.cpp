#include "toolkit/libs/xmlrpc/datetimevalue.h"

#include <cstdint>

#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

namespace {

constexpr uint32_t kBlobSize = 36;

// The nine numbers in field order.
constexpr int32_t DateTime::*kFields[9] = {
    &DateTime::second, &DateTime::minute,  &DateTime::hour,    &DateTime::day,      &DateTime::month,
    &DateTime::year,   &DateTime::weekday, &DateTime::yearDay, &DateTime::daylight,
};

}  // namespace

bool DateTimeValue::equals(const ObjectValue& other) const {
    return other.type == kDateTime && static_cast<const DateTimeValue&>(other).value == value;
}

void DateTimeValue::setFrom(const DateTime& read) noexcept {
    value = read;
    value.weekday = 0;
    value.yearDay = 0;
    value.daylight = -1;
}

void DateTimeValue::appendXml(std::string& out) const {
    out += "<value><dateTime.iso8601>";
    appendDateTime(out, value);
    out += "</dateTime.iso8601></value>";
}

bool DateTimeValue::fromXml(const String& xml, int& pos, int) {
    const uint32_t end = xml.find('<', static_cast<uint32_t>(pos));
    if (end == String::npos) return false;
    const char* stopAt = xml.data() + end;
    DateTime read = value;
    const char* stop = scanDateTime(xml.data() + pos, stopAt, read);
    if (!stop || !onlySpace(stop, stopAt)) return false;
    setFrom(read);
    pos = static_cast<int>(end);
    return true;
}

void DateTimeValue::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "datetime")) {
        String text;
        c->read(text);
        DateTime read = value;
        if (scanDateTime(text.data(), text.data() + text.length(), read)) setFrom(read);
    }
}

void DateTimeValue::read(IReader& reader) {
    Memory blob;
    reader.readBlob(blob);
    if (blob.size() < kBlobSize) P2P_THROW(Exception, String("Exception"));
    const auto* p = reinterpret_cast<const unsigned char*>(blob.data());
    for (int k = 0; k < 9; ++k, p += 4)
        value.*kFields[k] =
            static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void DateTimeValue::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("datetime")) {
        std::string text;
        appendDateTime(text, value);
        c->write(String::copy(text));
    }
}

void DateTimeValue::write(IWriter& writer) {
    unsigned char bytes[kBlobSize];
    for (int k = 0; k < 9; ++k) {
        const auto v = static_cast<uint32_t>(value.*kFields[k]);
        for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<unsigned char>(v >> (8 * b));
    }
    writer.writeBlob(Memory(bytes, kBlobSize));
}

}  // namespace p2ptoolkit::xmlrpc
