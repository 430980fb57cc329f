#include "toolkit/libs/base/base64.h"

#include <array>
#include <bit>
#include <cstring>

#include "toolkit/libs/base/ascii.h"

namespace p2ptoolkit {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Every 12-bit value as its two characters, in memory order: encoding writes
// two of them per three input bytes.
constexpr std::array<uint16_t, 4096> makePairs() {
    std::array<uint16_t, 4096> t{};
    for (unsigned v = 0; v < 4096; ++v) {
        auto first = static_cast<uint16_t>(static_cast<unsigned char>(kAlphabet[v >> 6]));
        auto second = static_cast<uint16_t>(static_cast<unsigned char>(kAlphabet[v & 63]));
        t[v] = kLittleEndian ? static_cast<uint16_t>(first | second << 8) : static_cast<uint16_t>(first << 8 | second);
    }
    return t;
}
constexpr auto kPairs = makePairs();

// The value of each byte: its alphabet position, 0xFF for any other byte.
constexpr std::array<uint8_t, 256> makeValues() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) v = 0xFF;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return t;
}
constexpr auto kValues = makeValues();

constexpr uint32_t kSpecial = 0x01000000;  // a blank or '=': the group takes the careful path

// The contribution of a character at each of the four places of a group to
// the group's three bytes b0, b1, b2 (bits 0..7, 8..15 and 16..23, so that a
// little-endian store writes them in order), by the decoding rule:
//   b0 = c0 << 2 | (c1 >> 4) & 3, b1 = (c1 & 15) << 4 | (c2 >> 2) & 15, b2 = c2 << 6 | c3.
// Values of 0xFF (bytes outside the alphabet) enter the same formulas.
struct Places {
    std::array<uint32_t, 256> at[4];
};
constexpr Places makePlaces() {
    Places p{};
    for (unsigned ch = 0; ch < 256; ++ch) {
        uint32_t v = kValues[ch];
        uint32_t special = (isBlank(static_cast<char>(ch)) || ch == '=') ? kSpecial : 0;
        p.at[0][ch] = special | ((v << 2) & 0xFC);
        p.at[1][ch] = special | ((v >> 4) & 3) | ((v & 15) << 4) << 8;
        p.at[2][ch] = special | ((v >> 2) & 15) << 8 | ((v << 6) & 0xC0) << 16;
        p.at[3][ch] = special | v << 16;
    }
    return p;
}
constexpr Places kPlaces = makePlaces();

uint64_t bswap64(uint64_t v) { return __builtin_bswap64(v); }

// Eight bytes with the first one in the top bits.
inline uint64_t loadBigEndian64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return kLittleEndian ? bswap64(v) : v;
}

// Eight bytes with the first one in the low bits.
inline uint64_t loadLittleEndian64(const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return kLittleEndian ? v : bswap64(v);
}

// The four characters of a 24-bit group.
inline void encodeGroup(uint32_t v, char* o) {
    uint32_t quad = kLittleEndian ? (uint32_t(kPairs[v >> 12]) | uint32_t(kPairs[v & 0xFFF]) << 16)
                                  : (uint32_t(kPairs[v >> 12]) << 16 | uint32_t(kPairs[v & 0xFFF]));
    std::memcpy(o, &quad, 4);
}

// The group of four characters whose byte values are in the low 32 bits of
// w (first character lowest), as the three bytes b0 b1 b2 in bits 0..23,
// with kSpecial set when one of the characters is a blank or '='.
inline uint32_t decodeGroup(uint64_t w) {
    return kPlaces.at[0][w & 0xFF] | kPlaces.at[1][(w >> 8) & 0xFF] | kPlaces.at[2][(w >> 16) & 0xFF] |
           kPlaces.at[3][(w >> 24) & 0xFF];
}

// Writes the three bytes of a decoded group at o; on little-endian machines
// as one four-byte store, so o must have room for one byte more.
inline void storeGroup(char* o, uint32_t x) {
    if constexpr (kLittleEndian) {
        std::memcpy(o, &x, 4);
    } else {
        o[0] = static_cast<char>(x);
        o[1] = static_cast<char>(x >> 8);
        o[2] = static_cast<char>(x >> 16);
    }
}

}  // namespace

uint32_t base64EncodeBlock(const void* source, char* output, uint32_t n) noexcept {
    const auto* s = static_cast<const unsigned char*>(source);
    char* o = output;
    uint32_t i = 0;
    // Six bytes to eight characters per step, reading eight bytes at a time.
    for (; n - i >= 8; i += 6) {
        uint64_t w = loadBigEndian64(s + i);
        encodeGroup(static_cast<uint32_t>(w >> 40), o);
        encodeGroup(static_cast<uint32_t>(w >> 16) & 0xFFFFFF, o + 4);
        o += 8;
    }
    for (; n - i >= 3; i += 3) {
        encodeGroup(uint32_t(s[i]) << 16 | uint32_t(s[i + 1]) << 8 | s[i + 2], o);
        o += 4;
    }
    uint32_t rest = n - i;
    if (rest == 1) {
        uint32_t v = s[i];
        o[0] = kAlphabet[v >> 2];
        o[1] = kAlphabet[(v & 3) << 4];
        o[2] = '=';
        o[3] = '=';
        o += 4;
    } else if (rest == 2) {
        uint32_t v = uint32_t(s[i]) << 8 | s[i + 1];
        o[0] = kAlphabet[v >> 10];
        o[1] = kAlphabet[(v >> 4) & 63];
        o[2] = kAlphabet[(v & 15) << 2];
        o[3] = '=';
        o += 4;
    }
    return static_cast<uint32_t>(o - output);
}

String base64Encode(const void* p, uint32_t n) {
    if (n == 0) return String();
    uint32_t length = (n - 1) / 3 * 4 + 4;
    String s;
    char* out = s.reserveAppend(length);
    base64EncodeBlock(p, out, n);
    s.setLength(length);
    return s;
}

String base64Encode(const String& s) { return base64Encode(s.data(), s.length()); }
String base64Encode(const Memory& m) { return base64Encode(m.data(), m.size()); }

void base64DecodeBlock(Memory& output, const char* text, uint32_t n) {
    if (n == 0) return;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    uint32_t start = output.size();
    // At most three bytes per four characters, and one byte of room for the
    // four-byte store of the last group.
    char* o = output.reserveAppend(n / 4 * 3 + 4);
    uint32_t produced = 0;
    uint32_t i = 0;
    auto skip = [&](uint32_t& k) {
        while (k < n && isBlank(text[k])) ++k;
    };
    while (i < n) {
        // Whole groups of four alphabet characters, without blanks or '=':
        // two groups per step while eight characters remain, then one.
        for (; n - i >= 8; i += 8) {
            uint64_t w = loadLittleEndian64(t + i);
            uint32_t x = decodeGroup(w);
            uint32_t y = decodeGroup(w >> 32);
            if ((x | y) & kSpecial) break;
            storeGroup(o + produced, x);
            storeGroup(o + produced + 3, y);
            produced += 6;
        }
        for (; n - i >= 4; i += 4) {
            uint32_t x =
                kPlaces.at[0][t[i]] | kPlaces.at[1][t[i + 1]] | kPlaces.at[2][t[i + 2]] | kPlaces.at[3][t[i + 3]];
            if (x & kSpecial) break;
            storeGroup(o + produced, x);
            produced += 3;
        }
        // One group character by character, with blanks, '=' and the end.
        skip(i);
        if (i >= n || t[i] == '=') break;
        uint32_t c0 = kValues[t[i++]];
        skip(i);
        if (i >= n || t[i] == '=') break;  // a lone character yields nothing
        uint32_t c1 = kValues[t[i++]];
        o[produced++] = static_cast<char>((c0 << 2) | ((c1 >> 4) & 3));
        skip(i);
        if (i >= n || t[i] == '=') break;
        uint32_t c2 = kValues[t[i++]];
        o[produced++] = static_cast<char>(((c1 & 15) << 4) | ((c2 >> 2) & 15));
        skip(i);
        if (i >= n || t[i] == '=') break;
        uint32_t c3 = kValues[t[i++]];
        o[produced++] = static_cast<char>((c2 << 6) | c3);
    }
    output.resize(start + produced);
}

Memory base64Decode(const String& s) {
    Memory m;
    base64DecodeBlock(m, s.data(), s.length());
    return m;
}

Memory base64Decode(const char* text) {
    Memory m;
    if (text) base64DecodeBlock(m, text, static_cast<uint32_t>(std::strlen(text)));
    return m;
}

}  // namespace p2ptoolkit
