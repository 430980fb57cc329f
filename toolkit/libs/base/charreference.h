// Numeric character references as markup writes them: "&#" decimal digits ";"
// or "&#x" hexadecimal digits ";".
#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/libs/base/ascii.h"

namespace p2ptoolkit {

// The numeric character reference at p (its "&") within the n bytes there: its
// length, with the code point in cp; 0 when there is none, it has more than 8
// digits, or it names a surrogate or lies past U+10FFFF. "&#0;" reads as code
// point 0: a caller that refuses NUL checks for it.
inline size_t readCharacterReference(const char* p, size_t n, char32_t& cp) noexcept {
    if (n < 4 || p[0] != '&' || p[1] != '#') return 0;
    size_t i = 2;
    const bool hex = p[i] == 'x' || p[i] == 'X';
    if (hex) ++i;
    const size_t first = i;
    uint32_t v = 0;
    for (; i < n && i - first < 8; ++i) {
        const int d = hex ? hexDigitValue(p[i]) : (isDigit(p[i]) ? p[i] - '0' : -1);
        if (d < 0) break;
        v = v * (hex ? 16u : 10u) + static_cast<uint32_t>(d);
    }
    if (i == first || i >= n || p[i] != ';') return 0;
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    cp = v;
    return i + 1;
}

}  // namespace p2ptoolkit
