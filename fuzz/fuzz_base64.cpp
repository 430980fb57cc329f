// Base64 on arbitrary input: decoding never reads outside the text and gives
// the bytes of a plain character-by-character decoder written from the rules;
// encoding matches a plain encoder, and decoding its output (with blanks put
// in anywhere) gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/libs/base/base64.h"
#include "toolkit/libs/base/memory.h"
#include "toolkit/libs/base/string.h"

using p2ptoolkit::Memory;
using p2ptoolkit::String;

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_base64: %s\n", what);
    std::abort();
}

// The alphabet position of a byte, 0xFF for every other byte ('=' included).
unsigned valueOf(unsigned char c) {
    for (unsigned i = 0; i < 64; ++i)
        if (static_cast<unsigned char>(kAlphabet[i]) == c) return i;
    return 0xFF;
}

bool isBlank(unsigned char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// The decoding rule, one character at a time: blanks are skipped between
// characters; the first two characters of a group give one byte; the first
// '=', or the end of the text anywhere, ends the decoding (a lone last
// character gives nothing).
std::string referenceDecode(const unsigned char* t, size_t n) {
    std::string out;
    size_t i = 0;
    auto skip = [&] {
        while (i < n && isBlank(t[i])) ++i;
    };
    while (i < n) {
        skip();
        if (i >= n || t[i] == '=') break;
        unsigned c0 = valueOf(t[i++]);
        skip();
        if (i >= n || t[i] == '=') break;
        unsigned c1 = valueOf(t[i++]);
        out.push_back(static_cast<char>((c0 << 2) | ((c1 >> 4) & 3)));
        skip();
        if (i >= n || t[i] == '=') break;
        unsigned c2 = valueOf(t[i++]);
        out.push_back(static_cast<char>(((c1 & 15) << 4) | ((c2 >> 2) & 15)));
        skip();
        if (i >= n || t[i] == '=') break;
        unsigned c3 = valueOf(t[i++]);
        out.push_back(static_cast<char>((c2 << 6) | c3));
    }
    return out;
}

std::string referenceEncode(const unsigned char* s, size_t n) {
    std::string out;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        out.push_back(kAlphabet[s[i] >> 2]);
        out.push_back(kAlphabet[(s[i] & 3) << 4 | s[i + 1] >> 4]);
        out.push_back(kAlphabet[(s[i + 1] & 15) << 2 | s[i + 2] >> 6]);
        out.push_back(kAlphabet[s[i + 2] & 63]);
    }
    if (n - i == 1) {
        out.push_back(kAlphabet[s[i] >> 2]);
        out.push_back(kAlphabet[(s[i] & 3) << 4]);
        out += "==";
    } else if (n - i == 2) {
        out.push_back(kAlphabet[s[i] >> 2]);
        out.push_back(kAlphabet[(s[i] & 3) << 4 | s[i + 1] >> 4]);
        out.push_back(kAlphabet[(s[i + 1] & 15) << 2]);
        out.push_back('=');
    }
    return out;
}

bool same(const Memory& m, const std::string& s) {
    return m.size() == s.size() && (s.empty() || std::memcmp(m.data(), s.data(), s.size()) == 0);
}

// Decodes the bytes through base64DecodeBlock from a heap copy of exactly n
// bytes, so that reading one byte too far is caught, into each kind of output:
// empty, holding bytes of its own (appended behind them), and sharing its
// block with another Memory (which must stay unchanged).
void checkDecode(const unsigned char* data, size_t n) {
    std::string expected = referenceDecode(data, n);
    std::vector<char> text(data, data + n);  // exact size; empty vector has no data
    const char* p = n ? text.data() : nullptr;

    Memory fresh;
    p2ptoolkit::base64DecodeBlock(fresh, p, static_cast<uint32_t>(n));
    if (!same(fresh, expected)) fail("decoding differs from the reference");

    Memory held;
    held.append("prefix", 6);
    p2ptoolkit::base64DecodeBlock(held, p, static_cast<uint32_t>(n));
    if (!same(held, "prefix" + expected)) fail("decoding behind existing bytes differs");

    Memory shared;
    shared.append("shared", 6);
    Memory other(shared);
    p2ptoolkit::base64DecodeBlock(shared, p, static_cast<uint32_t>(n));
    if (!same(shared, "shared" + expected)) fail("decoding into a shared Memory differs");
    if (!same(other, "shared")) fail("decoding changed a Memory sharing the output's block");

    // A String that is a view into a larger block: decoding reads only its bytes.
    if (n) {
        String whole = String::copy(reinterpret_cast<const char*>(data), static_cast<uint32_t>(n));
        String view = whole.slice(0, static_cast<uint32_t>(n - 1));
        if (!same(p2ptoolkit::base64Decode(view), referenceDecode(data, n - 1))) fail("decoding a substring differs");
    }

    // The C-text form stops at the first NUL.
    std::string c(reinterpret_cast<const char*>(data), n);
    std::string untilNul(c.c_str());
    if (!same(p2ptoolkit::base64Decode(c.c_str()),
              referenceDecode(reinterpret_cast<const unsigned char*>(untilNul.data()), untilNul.size())))
        fail("decoding a C text differs");
}

void checkEncode(const unsigned char* data, size_t n) {
    std::string expected = referenceEncode(data, n);
    String encoded = p2ptoolkit::base64Encode(data, static_cast<uint32_t>(n));
    if (encoded.view() != expected) fail("encoding differs from the reference");

    if (n) {
        // The block writer into a buffer of exactly the promised length.
        std::vector<unsigned char> source(data, data + n);
        std::vector<char> out((n - 1) / 3 * 4 + 4);
        uint32_t written = p2ptoolkit::base64EncodeBlock(source.data(), out.data(), static_cast<uint32_t>(n));
        if (written != out.size() || std::memcmp(out.data(), expected.data(), out.size()) != 0)
            fail("base64EncodeBlock differs from the reference");
    }

    Memory decoded = p2ptoolkit::base64Decode(encoded);
    if (!same(decoded, std::string(reinterpret_cast<const char*>(data), n))) fail("round trip differs");

    // Blanks anywhere in the text change nothing: put one after the characters
    // at positions taken from the data.
    if (n) {
        std::string spaced;
        static const char blanks[] = {' ', '\r', '\n', '\t'};
        for (size_t i = 0; i < expected.size(); ++i) {
            unsigned char d = data[i % n];
            if (d & 1) spaced.push_back(blanks[(d >> 1) & 3]);
            spaced.push_back(expected[i]);
        }
        String spacedText = String::copy(spaced);
        if (!same(p2ptoolkit::base64Decode(spacedText), std::string(reinterpret_cast<const char*>(data), n)))
            fail("round trip with blanks differs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    checkDecode(data, size);
    checkEncode(data, size);
    // Texts made of alphabet characters reach the fast paths more often than
    // raw bytes: map each byte onto the alphabet, '=' and the blanks.
    static const char kMapped[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/= \r\n\t";
    std::vector<unsigned char> mapped(size);
    for (size_t i = 0; i < size; ++i) {
        unsigned b = data[i];
        mapped[i] = static_cast<unsigned char>(b < 224 ? kMapped[b % 64] : kMapped[64 + b % 5]);
    }
    checkDecode(mapped.data(), size);
    return 0;
}
