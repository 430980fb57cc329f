// Date-time values for the tests, written as they read: year, month, day,
// hour, minute, second.
#pragma once

#include "toolkit/libs/xmlrpc/objectvalue.h"

namespace p2ptoolkit::test {

inline xmlrpc::DateTime dateTime(int year, int month, int day, int hour, int minute, int second) {
    xmlrpc::DateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

}  // namespace p2ptoolkit::test
