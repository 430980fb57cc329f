// Byte classes and small scanning helpers shared by the parser's classes.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "toolkit/libs/base/string.h"
#include "toolkit/libs/xml/arena.h"

namespace p2ptoolkit::xml::scan {

enum : uint8_t {
    kBlank = 1,          // " \t\n\r"
    kAttributeName = 2,  // ends an attribute name: > / = and the blanks
    kTagName = 4,        // ends a tag name: the blanks, / and >
    kUnquotedValue = 8,  // ends an unquoted attribute value: the blanks and >
};

struct ByteClasses {
    uint8_t of[256];
};

constexpr ByteClasses makeByteClasses() {
    ByteClasses t{};
    for (char c : {' ', '\t', '\n', '\r'})
        t.of[static_cast<unsigned char>(c)] = kBlank | kAttributeName | kTagName | kUnquotedValue;
    t.of[static_cast<unsigned char>('>')] = kAttributeName | kTagName | kUnquotedValue;
    t.of[static_cast<unsigned char>('/')] = kAttributeName | kTagName;
    t.of[static_cast<unsigned char>('=')] = kAttributeName;
    return t;
}

inline constexpr ByteClasses kClasses = makeByteClasses();

inline bool is(char c, uint8_t cls) noexcept { return (kClasses.of[static_cast<unsigned char>(c)] & cls) != 0; }

// The first byte at or after `from` that belongs to `cls`, else npos.
inline uint32_t findFirst(const String& text, uint32_t from, uint8_t cls) noexcept {
    if (from == String::npos) return String::npos;
    const char* p = text.data();
    for (uint32_t i = from, n = text.length(); i < n; ++i)
        if (is(p[i], cls)) return i;
    return String::npos;
}

// The first byte c at or after `from`, else npos: String::find, with the
// short distances of a tag's pieces looked through in place, sixteen bytes
// at a time where the text has them.
inline uint32_t findByte(const String& text, uint32_t from, char c) noexcept {
    const uint32_t n = text.length();
    if (from >= n) return String::npos;
    const char* p = text.data();
    const uint32_t near = n - from < 32 ? n : from + 32;
    uint32_t i = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi8(c);
    for (; near - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Bit k set: byte i + k is c.
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        if (hits != 0) return i + static_cast<uint32_t>(std::countr_zero(hits));
    }
#endif
    for (; i < near; ++i)
        if (p[i] == c) return i;
    if (near == n) return String::npos;
    const void* hit = std::memchr(p + near, c, n - near);
    return hit ? static_cast<uint32_t>(static_cast<const char*>(hit) - p) : String::npos;
}

// Whether the text holds the byte c.
inline bool holds(const String& text, char c) noexcept { return findByte(text, 0, c) != String::npos; }

// The first byte at or after `from` that is not a blank, else npos.
inline uint32_t skipBlanks(const String& text, uint32_t from) noexcept {
    if (from == String::npos) return String::npos;
    const char* p = text.data();
    for (uint32_t i = from, n = text.length(); i < n; ++i)
        if (!is(p[i], kBlank)) return i;
    return String::npos;
}

// The bytes that String::trim drops: the blanks and NUL.
inline bool isTrimmed(char c) noexcept { return is(c, kBlank) || c == 0; }

// text[b, e) without the trimmed bytes at either end, sharing the text's
// bytes: a view of them when `view` (see documentSlice).
inline String trimmed(const String& text, uint32_t b, uint32_t e, bool view = false) noexcept {
    const char* p = text.data();
    while (b < e && isTrimmed(p[b])) ++b;
    while (e > b && isTrimmed(p[e - 1])) --e;
    return documentSlice(text, b, e - b, view);
}

// The same in ASCII lower case; a copy is made only when a capital needs it.
inline String lowerTrimmed(const String& text, uint32_t b, uint32_t e, bool view = false) {
    const char* p = text.data();
    while (b < e && isTrimmed(p[b])) ++b;
    while (e > b && isTrimmed(p[e - 1])) --e;
    for (uint32_t i = b; i < e; ++i)
        if (p[i] >= 'A' && p[i] <= 'Z') return String(p + b, e - b).toLower();
    return documentSlice(text, b, e - b, view);
}

// Whether the text at `pos` starts with the n bytes of `literal`.
inline bool startsWith(const String& text, uint32_t pos, const char* literal, uint32_t n) noexcept {
    return pos <= text.length() && text.length() - pos >= n && std::memcmp(text.data() + pos, literal, n) == 0;
}

// The most of a document that a log line shows: settings files hold passwords.
inline constexpr uint32_t kExcerpt = 64;

// At most kExcerpt bytes of the text from `from`, with "..." when cut.
inline String excerpt(const String& text, uint32_t from) {
    if (from >= text.length()) return String();
    uint32_t n = text.length() - from;
    if (n <= kExcerpt) return text.slice(from, n);
    String out = String::copy(text.data() + from, kExcerpt);
    out.append("...", 3);
    return out;
}

}  // namespace p2ptoolkit::xml::scan
