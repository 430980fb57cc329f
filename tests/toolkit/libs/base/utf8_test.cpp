/*
 * Tests the UTF-8 encoder and decoder. putUtf8 writes one code point into a buffer of
 * kMaxUtf8Length bytes and returns the byte count, appendUtf8 adds the same bytes to a
 * std::string, and readUtf8 decodes one code point from a pointer and a length. readUtf8 returns
 * the number of bytes used, or 0 for input that is ill-formed or cut short. The tests cover each
 * length boundary, a round trip over the whole code space, a list of rejected forms, and the
 * length limit.
 */
#include "toolkit/libs/base/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace p2ptoolkit {
namespace {

// The pairs sit on either side of each change in encoded length, from 1 to 4 bytes, with 0x20AC
// added as an everyday 3-byte case.
TEST(Utf8, EachLengthBoundaryIsWrittenAndReadBack) {
    struct Case {
        char32_t cp;
        std::string_view bytes;
    } cases[] = {
        {0x00, std::string_view("\0", 1)},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char out[kMaxUtf8Length];
        const size_t n = putUtf8(out, c.cp);
        EXPECT_EQ(std::string_view(out, n), c.bytes) << std::hex << uint32_t(c.cp);
        std::string appended = "x";
        appendUtf8(appended, c.cp);
        EXPECT_EQ(appended, "x" + std::string(c.bytes)) << std::hex << uint32_t(c.cp);

        // Filled with a value no case expects, so a read that leaves it untouched fails the check.
        char32_t read = 0xFFFFFFFF;
        EXPECT_EQ(readUtf8(c.bytes.data(), c.bytes.size(), read), c.bytes.size()) << std::hex << uint32_t(c.cp);
        EXPECT_EQ(read, c.cp);
    }
}

TEST(Utf8, EveryCodePointSurvivesTheRoundTrip) {
    // Skips U+D800 to U+DFFF, the surrogates, which readUtf8 rejects as the next test shows, so
    // they cannot round-trip.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char bytes[kMaxUtf8Length];
        const size_t n = putUtf8(bytes, cp);
        char32_t read = 0;
        ASSERT_EQ(readUtf8(bytes, n, read), n) << std::hex << uint32_t(cp);
        ASSERT_EQ(read, cp);
    }
}

TEST(Utf8, IllFormedSequencesReadAsNone) {
    struct Case {
        const char* what;
        std::string_view bytes;
    } cases[] = {
        {"nothing", ""},
        {"a lone continuation byte", "\x80"},
        {"an overlong two-byte form", "\xC0\x80"},
        {"the last overlong two-byte form", "\xC1\xBF"},
        {"an overlong three-byte form", "\xE0\x9F\xBF"},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF"},
        {"a surrogate", "\xED\xA0\x80"},
        {"the last surrogate", "\xED\xBF\xBF"},
        {"a code point past U+10FFFF", "\xF4\x90\x80\x80"},
        {"a lead byte past F4", "\xF5\x80\x80\x80"},
        {"a lead byte FF", "\xFF"},
        {"a sequence cut short", "\xE2\x82"},
        {"a continuation that is ASCII", "\xE2\x28\xAC"},
        {"a continuation that is a lead byte", "\xF0\x90\xC2\x80"},
    };
    for (const Case& c : cases) {
        char32_t cp = 0;
        // Only the return value of 0 is checked; what cp holds after a failure is left open.
        EXPECT_EQ(readUtf8(c.bytes.data(), c.bytes.size(), cp), 0u) << c.what;
    }
}

TEST(Utf8, ReadingStopsAtTheGivenLength) {
    const char euro[] = "\xE2\x82\xAC";
    char32_t cp = 0;
    // Two bytes of a three-byte sequence count as cut short and give 0.
    EXPECT_EQ(readUtf8(euro, 2, cp), 0u);
    EXPECT_EQ(readUtf8(euro, 3, cp), 3u);
    EXPECT_EQ(readUtf8("A\xE2", 2, cp), 1u);  // only the first code point is read
    EXPECT_EQ(cp, U'A');
}

}  // namespace
}  // namespace p2ptoolkit
