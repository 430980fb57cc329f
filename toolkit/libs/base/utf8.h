// UTF-8 one code point at a time: writing, and reading with validation (no
// overlong forms, no surrogates, nothing past U+10FFFF).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace p2ptoolkit {

// The longest UTF-8 form of a code point.
inline constexpr size_t kMaxUtf8Length = 4;

// Calls put(byte) with each byte of the UTF-8 form of cp, in order.
template <class Put>
inline void encodeUtf8(char32_t cp, Put&& put) {
    if (cp < 0x80) {
        put(static_cast<char>(cp));
    } else if (cp < 0x800) {
        put(static_cast<char>(0xC0 | (cp >> 6)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        put(static_cast<char>(0xE0 | (cp >> 12)));
        put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        put(static_cast<char>(0xF0 | (cp >> 18)));
        put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Writes the UTF-8 form of cp (at most kMaxUtf8Length bytes) at out; returns its length.
inline size_t putUtf8(char* out, char32_t cp) noexcept {
    size_t n = 0;
    encodeUtf8(cp, [&](char b) { out[n++] = b; });
    return n;
}

// Appends the UTF-8 form of cp.
inline void appendUtf8(std::string& out, char32_t cp) {
    encodeUtf8(cp, [&](char b) { out += b; });
}

// Reads one well-formed UTF-8 sequence from the n bytes at p: its length, with
// the code point in cp; 0 when the bytes there do not start one (cp is then
// unspecified).
inline size_t readUtf8(const char* p, size_t n, char32_t& cp) noexcept {
    if (n == 0) return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    const unsigned char b0 = s[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

}  // namespace p2ptoolkit
