// Byte-class membership tables.
#pragma once

#include <cstdint>

#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/base/string.h"

namespace p2ptoolkit {

class CharSet {
public:
    // All 256 entries set when `invert`, else clear; then each byte of the
    // NUL-terminated list gets the opposite value.
    constexpr CharSet(bool invert, const char* list) : m_table{} {
        for (auto& e : m_table) e = invert ? 1 : 0;
        for (const char* p = list; *p; ++p) m_table[static_cast<unsigned char>(*p)] = invert ? 0 : 1;
    }

    constexpr bool contains(unsigned char c) const { return m_table[c] != 0; }
    // The first position at or after pos whose byte is in the set, else npos.
    uint32_t findFirst(const String& s, uint32_t pos) const noexcept {
        for (uint32_t i = pos; i < s.length(); ++i)
            if (m_table[static_cast<unsigned char>(s[i])]) return i;
        return String::npos;
    }
    const uint8_t* table() const noexcept { return m_table; }

private:
    uint8_t m_table[256];
};

// The XML delimiters ">/= \r\t\n".
extern const CharSet xmlDelimiters;
// Every byte but blank, tab, LF and CR.
extern const CharSet notBlank;

}  // namespace p2ptoolkit
