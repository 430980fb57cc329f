// Escaping of values on their way into a keyed XML file, and decoding on the
// way back.
//
// Written: "&", "<" and ">" as entities (and the double quote in attribute
// values), and the blanks and NULs at either end of a value as character
// references, since the parser trims raw blanks from texts and values.
// Read: the five predefined entities and decimal or hexadecimal character
// references are decoded; any other "&" stays as it is, so that files written
// before values were escaped read back as they did.
#pragma once

#include <cstdint>
#include <string>

#include "toolkit/libs/base/string.h"

namespace p2ptoolkit::xml {

// Calls put(data, n) with the escaped form of the n bytes at p, in pieces.
// `attribute` also escapes the double quote.
template <class Put>
void escapeValue(const char* p, uint32_t n, bool attribute, Put&& put);

// Whether the n bytes at p go out unchanged (the common case).
bool isPlainValue(const char* p, uint32_t n, bool attribute) noexcept;

// The escaped form as a new String.
String escapeValue(const String& value, bool attribute = false);

// The decoded form; the same String when it holds no "&".
String decodeValue(const String& text);

// ---- implementation ----

namespace detail {
// The character reference of a trimmed byte at an end of a value, or null.
const char* endReference(char c) noexcept;
// The entity of a byte inside a value, or null when it stays as it is.
inline const char* innerEntity(char c, bool attribute) noexcept {
    switch (c) {
        case '&':
            return "&amp;";
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '"':
            return attribute ? "&quot;" : nullptr;
        default:
            return nullptr;
    }
}
}  // namespace detail

template <class Put>
void escapeValue(const char* p, uint32_t n, bool attribute, Put&& put) {
    // Leading and trailing bytes that the parser would trim.
    uint32_t begin = 0;
    while (begin < n && detail::endReference(p[begin])) ++begin;
    uint32_t end = n;
    while (end > begin && detail::endReference(p[end - 1])) --end;
    for (uint32_t i = 0; i < begin; ++i) {
        const char* ref = detail::endReference(p[i]);
        put(ref, static_cast<uint32_t>(std::char_traits<char>::length(ref)));
    }
    uint32_t run = begin;
    for (uint32_t i = begin; i < end; ++i) {
        const char* entity = detail::innerEntity(p[i], attribute);
        if (!entity) continue;
        if (i > run) put(p + run, i - run);
        put(entity, static_cast<uint32_t>(std::char_traits<char>::length(entity)));
        run = i + 1;
    }
    if (end > run) put(p + run, end - run);
    for (uint32_t i = end; i < n; ++i) {
        const char* ref = detail::endReference(p[i]);
        put(ref, static_cast<uint32_t>(std::char_traits<char>::length(ref)));
    }
}

}  // namespace p2ptoolkit::xml
