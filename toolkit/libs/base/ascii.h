// ASCII character classes and case folding, independent of the C locale, and
// the clamped decimal readers built on them. Bytes of 0x80 and above belong to
// no class and fold to themselves.
#pragma once

#include <climits>
#include <cstdint>
#include <string_view>

namespace p2ptoolkit {

// 'A'..'Z' to 'a'..'z'; every other byte as it is.
constexpr char lowerAscii(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Space, TAB, CR or LF: what texts and headers trim and skip.
constexpr bool isBlank(char c) noexcept { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Space or TAB: the blanks inside one line.
constexpr bool isSpaceOrTab(char c) noexcept { return c == ' ' || c == '\t'; }

// The C library's isspace in the "C" locale: space, TAB, LF, VT, FF, CR.
constexpr bool isCSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit in either case; -1 for any other byte.
constexpr int hexDigitValue(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Equal after folding both sides with lowerAscii.
constexpr bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Whether text starts with prefix, both folded with lowerAscii.
constexpr bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// As the C library's strtol in base 10 on [p, end), never looking past end:
// leading isCSpace, an optional sign, at least one digit; the value clamped to
// the int32_t range instead of overflowing. Returns where the digits end, or
// nullptr (v untouched) when there are none.
inline const char* scanClampedInt(const char* p, const char* end, int32_t& v) noexcept {
    while (p < end && isCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || !isDigit(*p)) return nullptr;
    int64_t n = 0;
    for (; p < end && isDigit(*p); ++p)
        if (n <= int64_t(INT32_MAX) + 1) n = n * 10 + (*p - '0');  // clamped below either way
    if (negative) n = -n;
    v = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
    return p;
}

// The C library's atoi within 32 bits: as scanClampedInt, 0 without digits.
inline int32_t atoiClamped(std::string_view text) noexcept {
    int32_t v = 0;
    return scanClampedInt(text.data(), text.data() + text.size(), v) ? v : 0;
}

}  // namespace p2ptoolkit
