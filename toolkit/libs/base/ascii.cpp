/*
 * Reads leading C-locale whitespace, an optional sign and decimal digits, as the C library's atoi
 * does, clamping the result to the int32_t range instead of overflowing; text without digits gives
 * 0.
 */
#include "toolkit/libs/base/ascii.h"

#include <climits>

namespace p2ptoolkit {

int32_t atoiClamped(std::string_view text) noexcept {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        v = v * 10 + (text[i] - '0');
        // Once past INT32_MAX + 1, more digits only raise the value, so stopping keeps the int64_t
        // from overflowing; "-2147483648" stays exactly INT32_MIN after negation.
        if (v > int64_t(INT32_MAX) + 1) break;  // clamped below either way
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace p2ptoolkit
