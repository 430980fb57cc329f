#include "toolkit/libs/xmlrpc/base64value.h"

#include "toolkit/libs/base/base64.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/xmlrpc/valuexml.h"

namespace p2ptoolkit::xmlrpc {

namespace {

// The class of each byte in a Base64 text.
enum : uint8_t { kOther, kLetter, kBlank, kPad };
struct Base64Classes {
    uint8_t of[256] = {};
    constexpr Base64Classes() {
        for (int c = 'A'; c <= 'Z'; ++c) of[c] = kLetter;
        for (int c = 'a'; c <= 'z'; ++c) of[c] = kLetter;
        for (int c = '0'; c <= '9'; ++c) of[c] = kLetter;
        of[int('+')] = of[int('/')] = kLetter;
        of[int(' ')] = of[int('\t')] = of[int('\r')] = of[int('\n')] = kBlank;
        of[int('=')] = kPad;
    }
};
constexpr Base64Classes kClasses;

// Letters and blanks, then at most "=" and blanks.
bool isBase64Text(const String& text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.length();
    while (p < end && kClasses.of[*p] != kPad) {
        if (kClasses.of[*p] == kOther) return false;
        ++p;
    }
    for (; p < end; ++p)
        if (kClasses.of[*p] != kPad && kClasses.of[*p] != kBlank) return false;
    return true;
}

}  // namespace

bool Base64Value::equals(const ObjectValue& other) const {
    return other.type == kBase64 && (&other == this || static_cast<const Base64Value&>(other).bytes == bytes);
}

void Base64Value::appendXml(std::string& out) const {
    out += "<value><base64>";
    if (const uint32_t n = bytes.size()) {
        // The Base64 alphabet needs no escaping.
        const size_t at = out.size();
        out.resize(at + (n - 1) / 3 * 4 + 4);
        base64EncodeBlock(bytes.data(), out.data() + at, n);
    }
    out += "</base64></value>";
}

bool Base64Value::fromXml(const String& xml, int& pos, int) {
    const uint32_t end = xml.find('<', static_cast<uint32_t>(pos));
    if (end == String::npos) {
        log(kLogTrace, "xmlrpc.Base64Value", "fromXml", "no end tag");
        return false;
    }
    const String text = unescapeXml(xml.slice(static_cast<uint32_t>(pos), end - static_cast<uint32_t>(pos)));
    if (!isBase64Text(text)) return false;
    bytes = base64Decode(text);
    pos = static_cast<int>(end);
    return true;
}

void Base64Value::readKeyed(IKeyReader& reader) {
    if (IKeyReader* c = child(reader, "base64")) c->readBlob(bytes);
}

void Base64Value::read(IReader& reader) { reader.readBlob(bytes); }

void Base64Value::writeKeyed(IKeyWriter& writer) {
    if (IKeyWriter* c = writer.key("base64")) c->writeBlob(bytes);
}

void Base64Value::write(IWriter& writer) { writer.writeBlob(bytes); }

}  // namespace p2ptoolkit::xmlrpc
