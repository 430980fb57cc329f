// DateTimeValue: the nine date-time numbers, written
// "<dateTime.iso8601>YYYYMMDDTHH:MM:SS</dateTime.iso8601>". Nothing here
// converts them to or from calendar time; after a read the weekday and the
// day of the year are 0 and the daylight flag -1.
#pragma once

#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::xmlrpc {

class DateTimeValue : public ObjectValue {
public:
    DateTimeValue() noexcept : ObjectValue(kDateTime) {}
    explicit DateTimeValue(const DateTime& v) noexcept : ObjectValue(kDateTime), value(v) {}

    const char* className() const override { return "xmlrpc.DateTimeValue"; }
    ObjectValue* clone() const override { return new DateTimeValue(value); }
    // All nine numbers equal.
    bool equals(const ObjectValue& other) const override;

    DateTime asDateTime() const override { return value; }
    bool isEmpty() const override { return false; }

    void appendXml(std::string& out) const override;
    using ObjectValue::fromXml;
    bool fromXml(const String& xml, int& pos, int level) override;

    // Keyed: a child "datetime" with the text above. Plain: a blob of the
    // nine numbers, 32-bit little-endian each; a shorter blob raises
    // Exception.
    void readKeyed(IKeyReader& reader) override;
    void read(IReader& reader) override;
    void writeKeyed(IKeyWriter& writer) override;
    void write(IWriter& writer) override;

    DateTime value;

private:
    // The six numbers of a text that holds them, with the fixed three.
    void setFrom(const DateTime& read) noexcept;
};

}  // namespace p2ptoolkit::xmlrpc
