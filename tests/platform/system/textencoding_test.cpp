#include "platform/system/textencoding.h"

#include <gtest/gtest.h>

#include <string>

namespace p2ptoolkit::platform {
namespace {

using namespace std::string_literals;

TEST(TextEncodingTest, Utf8Validity) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"zo\xC3\xA9", true},
        {"\xE2\x82\xAC", true},      // €
        {"\xF0\x9F\x98\x80", true},  // U+1F600
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
        {"nul\0inside"s, true},
        {"caf\xE9", false},           // Windows-1252 é
        {"\xC3", false},              // cut short
        {"\x80", false},              // lone continuation byte
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong '/'
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xC3\x28", false},          // bad continuation
    };
    for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(TextEncodingTest, Windows1252Conversion) {
    EXPECT_EQ(windows1252ToUtf8("zo\xE9"), "zo\xC3\xA9");
    EXPECT_EQ(windows1252ToUtf8("\x80 \x8A\x9F\xFF"), "\xE2\x82\xAC \xC5\xA0\xC5\xB8\xC3\xBF");
    // The undefined bytes become the C1 controls of the same number.
    EXPECT_EQ(windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
    EXPECT_EQ(windows1252ToUtf8("a\0b"s), "a\0b"s);

    // Well-formed UTF-8 is kept; anything else is taken as Windows-1252.
    EXPECT_EQ(textToUtf8("zo\xC3\xA9"), "zo\xC3\xA9");
    EXPECT_EQ(textToUtf8("Soci\xE9t\xE9 G\xE9n\xE9rale"), "Soci\xC3\xA9t\xC3\xA9 G\xC3\xA9n\xC3\xA9rale");
    // One stray byte makes the whole text Windows-1252, as it was written.
    EXPECT_EQ(textToUtf8("\xC3\xA9\xE9"), "\xC3\x83\xC2\xA9\xC3\xA9");
}

TEST(TextEncodingTest, Utf16LittleEndian) {
    EXPECT_EQ(utf16LeToUtf8("A\0\xE9\0"s), "A\xC3\xA9");
    EXPECT_EQ(utf16LeToUtf8("\xAC\x20"s), "\xE2\x82\xAC");
    EXPECT_EQ(utf16LeToUtf8("\x3D\xD8\x00\xDE"s), "\xF0\x9F\x98\x80");
    // Lone surrogates become U+FFFD; an odd last byte is dropped.
    EXPECT_EQ(utf16LeToUtf8("\x3D\xD8"
                            "A\0"s),
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(utf16LeToUtf8("\x00\xDC"s), "\xEF\xBF\xBD");
    EXPECT_EQ(utf16LeToUtf8("A\0B"s), "A");
    EXPECT_EQ(utf16LeToUtf8("a\0\0\0"s), "a\0"s);
}

TEST(TextEncodingTest, LowerCase) {
    struct Case {
        std::string text;
        std::string lower;
    };
    const Case cases[] = {
        {"ACME", "acme"},
        {"R&D-Lab_2", "r&d-lab_2"},
        {"\xC3\x89"
         "COLE \xC3\x80 \xC3\x9E",
         "\xC3\xA9"
         "cole \xC3\xA0 \xC3\xBE"},                                                // ÉCOLE À Þ
        {"\xC3\x97\xC3\x9F", "\xC3\x97\xC3\x9F"},                                  // × and ß stay
        {"\xC5\xA0\xC5\x92\xC5\xBD\xC5\xB8", "\xC5\xA1\xC5\x93\xC5\xBE\xC3\xBF"},  // ŠŒŽŸ
        {"\xCE\x91\xD0\x96", "\xCE\x91\xD0\x96"},                                  // Greek, Cyrillic stay
        {"AB\xC9"
         "C",
         "ab\xC9"
         "c"},  // a stray byte stays
    };
    for (const Case& c : cases) EXPECT_EQ(lowerCaseText(c.text), c.lower) << c.text;
}

}  // namespace
}  // namespace p2ptoolkit::platform
