// The value reader over arbitrary text: Value::fromXml and fromFaultXml must
// not crash, keep pos inside the text, and leave it where it was on failure.
// What was read writes a text that reads back to the same text. Also
// unescapeXml(escapeXml(s)) == s for any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/xmlrpc/value.h"
#include "toolkit/libs/xmlrpc/valuexml.h"

using namespace p2ptoolkit;
using namespace p2ptoolkit::xmlrpc;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_xmlrpc_value: %s\n", what);
    std::abort();
}

// The text of a value read back from its own text is the same text.
void checkRewrite(const Value& v, bool fault) {
    const String xml = v.toXml();
    int pos = 0;
    Value again;
    const bool read = fault ? again.fromFaultXml(xml, pos) : again.fromXml(xml, pos);
    if (!read) fail("a written value does not read back");
    if (static_cast<uint32_t>(pos) != xml.length()) fail("a written value is not read whole");
    if (again.toXml() != xml) fail("a written value reads back as another");
}

void readAt(const String& text, int start, bool fault) {
    int pos = start;
    Value v;
    bool read = false;
    try {
        read = fault ? v.fromFaultXml(text, pos) : v.fromXml(text, pos);
    } catch (const Exception&) {
        // A fault without its members, or with members of the wrong kind.
        if (!fault) fail("the value reader raised");
        if (pos != start) fail("pos moved by a raising fault read");
        return;
    }
    if (!read) {
        if (pos != start) fail("pos moved by a failed read");
        if (v.isValid()) fail("a failed read left a valid value");
        return;
    }
    if (pos <= start || static_cast<uint32_t>(pos) > text.length()) fail("pos out of the text");
    if (!v.isValid() || v.isFault() != fault) fail("a successful read of the wrong kind");
    checkRewrite(v, fault);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const String text = String::copy(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
    readAt(text, 0, false);
    readAt(text, 0, true);
    // From inside the text too.
    if (size > 0) readAt(text, static_cast<int>(data[0] % size), false);

    if (unescapeXml(escapeXml(text)) != text) fail("escaping does not round-trip");
    // Unescaping never grows the text, and leaves texts without "&" alone.
    const String plain = unescapeXml(text);
    if (plain.length() > text.length()) fail("unescaping grew the text");
    if (text.find('&') == String::npos && plain != text) fail("unescaping changed a text without references");
    return 0;
}
