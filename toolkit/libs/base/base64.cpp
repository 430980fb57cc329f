#include "toolkit/libs/base/base64.h"

#include <array>
#include <cstring>

namespace p2ptoolkit {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value as its two characters: encoding writes two of them per
// three input bytes.
constexpr std::array<std::array<char, 2>, 4096> makePairs() {
    std::array<std::array<char, 2>, 4096> t{};
    for (int v = 0; v < 4096; ++v) t[v] = {kAlphabet[v >> 6], kAlphabet[v & 63]};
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

constexpr bool isBlank(unsigned char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The contribution of a character at each of the four places of a group to
// the group's three bytes (bits 16..23, 8..15, 0..7), by the decoding rule:
//   b0 = c0 << 2 | (c1 >> 4) & 3, b1 = (c1 & 15) << 4 | (c2 >> 2) & 15, b2 = c2 << 6 | c3.
// Values of 0xFF (bytes outside the alphabet) enter the same formulas.
struct Places {
    std::array<uint32_t, 256> at[4];
};
constexpr Places makePlaces() {
    Places p{};
    for (int ch = 0; ch < 256; ++ch) {
        uint32_t v = kValues[ch];
        uint32_t special = (isBlank(static_cast<unsigned char>(ch)) || ch == '=') ? kSpecial : 0;
        p.at[0][ch] = special | ((v << 2) & 0xFC) << 16;
        p.at[1][ch] = special | ((v >> 4) & 3) << 16 | ((v & 15) << 4) << 8;
        p.at[2][ch] = special | ((v >> 2) & 15) << 8 | ((v << 6) & 0xC0);
        p.at[3][ch] = special | v;
    }
    return p;
}
constexpr Places kPlaces = makePlaces();

}  // namespace

uint32_t base64EncodeBlock(const void* source, char* output, uint32_t n) noexcept {
    const auto* s = static_cast<const unsigned char*>(source);
    char* o = output;
    uint32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(s[i]) << 16 | uint32_t(s[i + 1]) << 8 | s[i + 2];
        std::memcpy(o, kPairs[v >> 12].data(), 2);
        std::memcpy(o + 2, kPairs[v & 0xFFF].data(), 2);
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
    char* o = output.reserveAppend(n / 4 * 3 + 3);
    uint32_t produced = 0;
    uint32_t i = 0;
    auto skip = [&](uint32_t& k) {
        while (k < n && isBlank(t[k])) ++k;
    };
    while (i < n) {
        // Whole groups of four alphabet characters, without blanks or '='.
        while (i + 4 <= n) {
            uint32_t x = kPlaces.at[0][t[i]] | kPlaces.at[1][t[i + 1]] | kPlaces.at[2][t[i + 2]] | kPlaces.at[3][t[i + 3]];
            if (x & kSpecial) break;
            o[produced] = static_cast<char>(x >> 16);
            o[produced + 1] = static_cast<char>(x >> 8);
            o[produced + 2] = static_cast<char>(x);
            produced += 3;
            i += 4;
        }
        // One group character by character, with blanks, '=' and the end.
        skip(i);
        if (i >= n) break;
        uint32_t c0 = kValues[t[i++]];
        skip(i);
        if (i >= n) break;  // a lone character yields nothing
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
