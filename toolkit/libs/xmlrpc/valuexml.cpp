#include "toolkit/libs/xmlrpc/valuexml.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <system_error>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "toolkit/libs/base/ascii.h"
#include "toolkit/libs/base/charreference.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/base/utf8.h"

namespace p2ptoolkit::xmlrpc {

namespace tags {
// Built at their place in the toolkit's static order.
const String P2P_STATIC_AT(xmlRpcConstants) value("<value>");
const String P2P_STATIC_AT(xmlRpcConstants) valueEnd("</value>");
const String P2P_STATIC_AT(xmlRpcConstants) i4("<i4>");
const String P2P_STATIC_AT(xmlRpcConstants) i4End("</i4>");
const String P2P_STATIC_AT(xmlRpcConstants) int_("<int>");
const String P2P_STATIC_AT(xmlRpcConstants) boolean("<boolean>");
const String P2P_STATIC_AT(xmlRpcConstants) booleanEnd("</boolean>");
const String P2P_STATIC_AT(xmlRpcConstants) double_("<double>");
const String P2P_STATIC_AT(xmlRpcConstants) doubleEnd("</double>");
const String P2P_STATIC_AT(xmlRpcConstants) string("<string>");
const String P2P_STATIC_AT(xmlRpcConstants) stringEnd("</string>");
const String P2P_STATIC_AT(xmlRpcConstants) dateTime("<dateTime.iso8601>");
const String P2P_STATIC_AT(xmlRpcConstants) dateTimeEnd("</dateTime.iso8601>");
const String P2P_STATIC_AT(xmlRpcConstants) base64("<base64>");
const String P2P_STATIC_AT(xmlRpcConstants) base64End("</base64>");
const String P2P_STATIC_AT(xmlRpcConstants) array("<array>");
const String P2P_STATIC_AT(xmlRpcConstants) data("<data>");
const String P2P_STATIC_AT(xmlRpcConstants) dataEnd("</data>");
const String P2P_STATIC_AT(xmlRpcConstants) arrayEnd("</array>");
const String P2P_STATIC_AT(xmlRpcConstants) struct_("<struct>");
const String P2P_STATIC_AT(xmlRpcConstants) member("<member>");
const String P2P_STATIC_AT(xmlRpcConstants) name("<name>");
const String P2P_STATIC_AT(xmlRpcConstants) nameEnd("</name>");
const String P2P_STATIC_AT(xmlRpcConstants) memberEnd("</member>");
const String P2P_STATIC_AT(xmlRpcConstants) structEnd("</struct>");
const String P2P_STATIC_AT(xmlRpcConstants) faultCode("faultCode");
const String P2P_STATIC_AT(xmlRpcConstants) faultString("faultString");
const String P2P_STATIC_AT(xmlRpcConstants) methodName("<methodName>");
const String P2P_STATIC_AT(xmlRpcConstants) params("<params>");
const String P2P_STATIC_AT(xmlRpcConstants) paramsEnd("</params>");
const String P2P_STATIC_AT(xmlRpcConstants) param("<param>");
const String P2P_STATIC_AT(xmlRpcConstants) paramEnd("</param>");
}  // namespace tags

namespace {

// The entity table, in the order both directions go through it.
struct Entity {
    char character;
    const char* name;  // after the "&", with its ";"
    uint32_t length;
    char padded[8];  // "&", the name and NULs, to be copied in one move
};
constexpr Entity kEntities[] = {
    {'<', "lt;", 3, "&lt;"},      {'>', "gt;", 3, "&gt;"},     {'&', "amp;", 4, "&amp;"},
    {'\'', "apos;", 5, "&apos;"}, {'"', "quot;", 5, "&quot;"},
};

// What each byte is written as: itself, or its entity, in eight bytes that
// are copied whole (the bytes past `length` are overwritten by what follows).
struct EscapeTable {
    char text[256][8] = {};
    uint8_t length[256] = {};
    constexpr EscapeTable() {
        for (unsigned c = 0; c < 256; ++c) {
            text[c][0] = static_cast<char>(c);
            length[c] = 1;
        }
        for (const Entity& e : kEntities) {
            const auto c = static_cast<unsigned char>(e.character);
            for (unsigned k = 0; k < sizeof e.padded; ++k) text[c][k] = e.padded[k];
            length[c] = static_cast<uint8_t>(e.length + 1);
        }
    }
    bool plain(char c) const noexcept { return length[static_cast<unsigned char>(c)] == 1; }
};
constexpr EscapeTable kEscapes;

// The longest entity, in bytes.
constexpr uint32_t kLongestEntity = [] {
    uint32_t longest = 0;
    for (const Entity& e : kEntities) longest = e.length + 1 > longest ? e.length + 1 : longest;
    return longest;
}();

// Writes the byte c escaped at d (room for eight bytes); returns the end of
// what it wrote.
inline char* writeEscaped(char* d, unsigned char c) noexcept {
    std::memcpy(d, kEscapes.text[c], 8);
    return d + kEscapes.length[c];
}

// Bit k set: byte k of the sixteen at p needs an entity.
#ifdef __SSE2__
inline unsigned entityMask16(const char* p) noexcept {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_setzero_si128();
    for (const Entity& e : kEntities) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(e.character)));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
}
#endif

// The first of the n bytes at p that needs an entity, or n.
uint32_t firstNeedingEntity(const char* p, uint32_t n) noexcept {
    uint32_t k = 0;
#ifdef __SSE2__
    for (; n - k >= 16; k += 16)
        if (const unsigned hits = entityMask16(p + k)) return k + static_cast<uint32_t>(std::countr_zero(hits));
#endif
    while (k < n && kEscapes.plain(p[k])) ++k;
    return k;
}

// Writes the n bytes at p escaped to d (room for kLongestEntity * n + 2
// bytes); returns the end of what it wrote.
char* writeEscaped(char* d, const char* p, uint32_t n) noexcept {
    uint32_t k = 0;
#ifdef __SSE2__
    for (; n - k >= 16; k += 16) {
        if (entityMask16(p + k) == 0) {
            std::memcpy(d, p + k, 16);
            d += 16;
            continue;
        }
        for (uint32_t j = k; j < k + 16; ++j) d = writeEscaped(d, static_cast<unsigned char>(p[j]));
    }
#endif
    for (; k < n; ++k) d = writeEscaped(d, static_cast<unsigned char>(p[k]));
    return d;
}

// Where white space from pos ends (pos itself when there is none).
uint32_t skipSpace(const String& xml, uint32_t pos) noexcept {
    const uint32_t n = xml.length();
    const char* p = xml.data();
    while (pos < n && isCSpace(p[pos])) ++pos;
    return pos;
}

// Whether pos is a usable reading position of xml.
inline bool inside(const String& xml, int pos) noexcept {
    return pos >= 0 && static_cast<uint32_t>(pos) < xml.length();
}

// printf's "%0<width>d": the sign counts in the width.
void appendPadded(std::string& out, int32_t v, int width) {
    char digits[16];
    uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
    int n = static_cast<int>(r.ptr - digits);
    if (v < 0) {
        out += '-';
        --width;
    }
    for (int k = n; k < width; ++k) out += '0';
    out.append(digits, static_cast<size_t>(n));
}

// scanf's "%<width>d" at p: white space (not counted), then at most `width`
// characters of sign and digits, at least one digit.
const char* scanWidth(const char* p, const char* end, int width, int32_t& v) noexcept {
    while (p < end && isCSpace(*p)) ++p;
    const char* limit = end - p > width ? p + width : end;
    bool negative = false;
    if (p < limit && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == limit || !isDigit(*p)) return nullptr;
    int32_t n = 0;
    for (; p < limit && isDigit(*p); ++p) n = n * 10 + (*p - '0');  // at most four digits
    v = negative ? -n : n;
    return p;
}

}  // namespace

void appendEscapedXml(std::string& out, const char* p, uint32_t n) {
    // A plain start goes to the output whole; the rest is escaped a chunk at
    // a time into a buffer that goes to the output after each chunk.
    uint32_t k = firstNeedingEntity(p, n);
    const size_t at = out.size();
    out.append(p, k);
    constexpr uint32_t kChunk = 1024;
    char buffer[kChunk * kLongestEntity + 8];
    bool estimated = false;
    while (k < n) {
        const uint32_t chunk = n - k < kChunk ? n - k : kChunk;
        const char* end = writeEscaped(buffer, p + k, chunk);
        out.append(buffer, static_cast<size_t>(end - buffer));
        k += chunk;
        if (!estimated && k < n) {
            // The whole text as escaped as its start: one reservation instead
            // of growing step by step.
            estimated = true;
            const size_t written = out.size() - at;
            out.reserve(at + static_cast<size_t>(static_cast<uint64_t>(written) * n / k) + kChunk);
        }
    }
}

String escapeXml(const String& text) {
    const char* p = text.data();
    const uint32_t n = text.length();
    if (firstNeedingEntity(p, n) == n) return text;
    std::string out;
    out.reserve(n + n / 8 + 8);
    appendEscapedXml(out, p, n);
    return String::copy(out);
}

String unescapeXml(const String& text) {
    const uint32_t first = text.find('&');
    if (first == String::npos) return text;
    const char* p = text.data();
    const char* end = p + text.length();
    std::string out;
    out.reserve(text.length());
    const char* q = p + first;
    out.append(p, first);
    while (q < end) {
        if (*q != '&') {
            const void* amp = std::memchr(q, '&', static_cast<size_t>(end - q));
            const char* stop = amp ? static_cast<const char*>(amp) : end;
            out.append(q, static_cast<size_t>(stop - q));
            q = stop;
            continue;
        }
        const Entity* found = nullptr;
        for (const Entity& e : kEntities) {
            if (static_cast<uint32_t>(end - q - 1) >= e.length && std::memcmp(q + 1, e.name, e.length) == 0) {
                found = &e;
                break;
            }
        }
        if (found) {
            out += found->character;
            q += 1 + found->length;
            continue;
        }
        char32_t cp = 0;
        const size_t used = readCharacterReference(q, static_cast<size_t>(end - q), cp);
        if (used && cp != 0) {
            appendUtf8(out, cp);
            q += used;
            continue;
        }
        out += '&';
        ++q;
    }
    return String::copy(out);
}

bool expectTag(const String& tag, const String& xml, int& pos) {
    if (!inside(xml, pos)) return false;
    uint32_t at = skipSpace(xml, static_cast<uint32_t>(pos));
    if (xml.length() - at < tag.length() || std::memcmp(xml.data() + at, tag.data(), tag.length()) != 0) return false;
    pos = static_cast<int>(at + tag.length());
    return true;
}

String nextTag(const String& xml, int& pos) {
    if (!inside(xml, pos)) return String();
    uint32_t at = skipSpace(xml, static_cast<uint32_t>(pos));
    if (at >= xml.length() || xml[at] != '<') return String();
    uint32_t close = xml.find('>', at);
    if (close == String::npos) return String();
    pos = static_cast<int>(close + 1);
    return xml.slice(at, close + 1 - at);
}

bool findTag(const String& tag, const String& xml, int& pos) {
    if (!inside(xml, pos)) return false;
    uint32_t at = xml.find(tag, static_cast<uint32_t>(pos));
    if (at == String::npos) return false;
    pos = static_cast<int>(at + tag.length());
    return true;
}

String readElementText(const String& tag, const String& xml, int& pos) {
    if (!inside(xml, pos) || tag.isEmpty()) return String();
    uint32_t open = xml.find(tag, static_cast<uint32_t>(pos));
    if (open == String::npos) return String();
    const uint32_t from = open + tag.length();
    // "</" and the tag without its first character.
    std::string closing("</");
    closing.append(tag.data() + 1, tag.length() - 1);
    uint32_t close = xml.find(closing.data(), static_cast<uint32_t>(closing.size()), from, xml.length());
    if (close == String::npos) return String();
    pos = static_cast<int>(close + closing.size());
    return xml.mid(from, close - from);
}

void appendInt(std::string& out, int32_t v) {
    char text[16];
    auto r = std::to_chars(text, text + sizeof text, v);
    out.append(text, static_cast<size_t>(r.ptr - text));
}

void appendDouble(std::string& out, double v) {
    // The shortest digits that read back to the same double, without an
    // exponent: the largest double has 309 digits before the point, the
    // smallest (4.9e-324, written 5e-324) 324 after it.
    char text[400];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
    out.append(text, static_cast<size_t>(r.ptr - text));
}

void appendDateTime(std::string& out, const DateTime& t) {
    appendPadded(out, t.year, 4);
    appendPadded(out, t.month, 2);
    appendPadded(out, t.day, 2);
    out += 'T';
    appendPadded(out, t.hour, 2);
    out += ':';
    appendPadded(out, t.minute, 2);
    out += ':';
    appendPadded(out, t.second, 2);
}

String doubleText(double v) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, v);
    return String::copy(text, static_cast<uint32_t>(r.ptr - text));
}

const char* scanInt(const char* p, const char* end, int32_t& v) noexcept { return scanClampedInt(p, end, v); }

const char* scanDouble(const char* p, const char* end, double& v) noexcept {
    while (p < end && isCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || *p == '+' || *p == '-') return nullptr;
    double d = 0;
    auto r = std::from_chars(p, end, d, std::chars_format::general);
    if (r.ec != std::errc()) return nullptr;
    v = negative ? -d : d;
    return r.ptr;
}

const char* scanDateTime(const char* p, const char* end, DateTime& t) noexcept {
    DateTime read = t;
    if (!(p = scanWidth(p, end, 4, read.year))) return nullptr;
    if (!(p = scanWidth(p, end, 2, read.month))) return nullptr;
    if (!(p = scanWidth(p, end, 2, read.day))) return nullptr;
    if (p == end || *p++ != 'T') return nullptr;
    if (!(p = scanWidth(p, end, 2, read.hour))) return nullptr;
    if (p == end || *p++ != ':') return nullptr;
    if (!(p = scanWidth(p, end, 2, read.minute))) return nullptr;
    if (p == end || *p++ != ':') return nullptr;
    if (!(p = scanWidth(p, end, 2, read.second))) return nullptr;
    t = read;
    return p;
}

bool onlySpace(const char* p, const char* end) noexcept {
    for (; p < end; ++p)
        if (!isCSpace(*p)) return false;
    return true;
}

bool onlySpaceToTag(const char* p, const char* end) noexcept {
    for (; p < end && *p != '<'; ++p)
        if (!isCSpace(*p)) return false;
    return true;
}

}  // namespace p2ptoolkit::xmlrpc
