#include "toolkit/libs/xml/entities.h"

#include <cstring>
#include <string>

namespace p2ptoolkit::xml {

namespace detail {
const char* endReference(char c) noexcept {
    switch (c) {
        case ' ':
            return "&#32;";
        case '\t':
            return "&#9;";
        case '\n':
            return "&#10;";
        case '\r':
            return "&#13;";
        case '\0':
            return "&#0;";
        default:
            return nullptr;
    }
}
}  // namespace detail

bool isPlainValue(const char* p, uint32_t n, bool attribute) noexcept {
    if (n == 0) return true;
    if (detail::endReference(p[0]) || detail::endReference(p[n - 1])) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (detail::innerEntity(p[i], attribute)) return false;
    return true;
}

String escapeValue(const String& value, bool attribute) {
    if (isPlainValue(value.data(), value.length(), attribute)) return value;
    String out;
    escapeValue(value.data(), value.length(), attribute, [&out](const char* p, uint32_t n) { out.append(p, n); });
    return out;
}

namespace {

// Appends the UTF-8 form of a code point.
void appendUtf8(String& out, uint32_t cp) {
    char b[4];
    uint32_t n;
    if (cp < 0x80) {
        b[0] = static_cast<char>(cp);
        n = 1;
    } else if (cp < 0x800) {
        b[0] = static_cast<char>(0xC0 | (cp >> 6));
        b[1] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 2;
    } else if (cp < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (cp >> 12));
        b[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 3;
    } else {
        b[0] = static_cast<char>(0xF0 | (cp >> 18));
        b[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        b[3] = static_cast<char>(0x80 | (cp & 0x3F));
        n = 4;
    }
    out.append(b, n);
}

// A character reference "&#...;" at p (n bytes available): its length and
// code point, or 0 when it is not a valid one.
uint32_t parseReference(const char* p, uint32_t n, uint32_t& cp) {
    uint32_t i = 2;  // after "&#"
    bool hex = i < n && (p[i] == 'x' || p[i] == 'X');
    if (hex) ++i;
    uint32_t digits = 0;
    uint32_t v = 0;
    for (; i < n && digits <= 8; ++i, ++digits) {
        char c = p[i];
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        v = v * (hex ? 16 : 10) + d;
    }
    if (digits == 0 || digits > 8 || i >= n || p[i] != ';') return 0;
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    cp = v;
    return i + 1;
}

struct NamedEntity {
    const char* text;
    uint32_t length;
    char value;
};
constexpr NamedEntity kNamed[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

}  // namespace

String decodeValue(const String& text) {
    const char* p = text.data();
    uint32_t n = text.length();
    const void* hit = n ? std::memchr(p, '&', n) : nullptr;
    if (!hit) return text;
    String out;
    out.reserveAppend(n);
    uint32_t run = 0;
    for (uint32_t i = static_cast<uint32_t>(static_cast<const char*>(hit) - p); i < n; ++i) {
        if (p[i] != '&') continue;
        uint32_t left = n - i;
        uint32_t used = 0;
        char single = 0;
        uint32_t cp = 0;
        bool isCodePoint = false;
        if (left >= 3 && p[i + 1] == '#') {
            used = parseReference(p + i, left, cp);
            isCodePoint = used != 0;
        } else {
            for (const NamedEntity& e : kNamed) {
                if (left >= e.length && std::memcmp(p + i, e.text, e.length) == 0) {
                    used = e.length;
                    single = e.value;
                    break;
                }
            }
        }
        if (used == 0) continue;  // not an entity: the "&" stays
        out.append(p + run, i - run);
        if (isCodePoint)
            appendUtf8(out, cp);
        else
            out.append(&single, 1);
        i += used - 1;
        run = i + 1;
    }
    out.append(p + run, n - run);
    return out;
}

}  // namespace p2ptoolkit::xml
