#include "toolkit/libs/base/charreference.h"

#include <gtest/gtest.h>

#include <string_view>

namespace p2ptoolkit {
namespace {

TEST(CharacterReference, ReadsDecimalAndHexadecimalForms) {
    struct Case {
        std::string_view text;
        size_t length;
        char32_t cp;
    } cases[] = {
        {"&#65;", 5, U'A'},
        {"&#x41;", 6, U'A'},
        {"&#X41;", 6, U'A'},
        {"&#x7a;&#x7A;", 6, U'z'},  // only the first reference, either case of digits
        {"&#0;", 4, 0},             // NUL is the caller's to refuse
        {"&#00000065;", 11, U'A'},  // eight digits
        {"&#x0010FFFF;", 12, 0x10FFFF},
        {"&#1114111;", 10, 0x10FFFF},
        {"&#55295;", 8, 0xD7FF},
        {"&#57344;", 8, 0xE000},
    };
    for (const Case& c : cases) {
        char32_t cp = 0xFFFFFFFF;
        EXPECT_EQ(readCharacterReference(c.text.data(), c.text.size(), cp), c.length) << c.text;
        EXPECT_EQ(cp, c.cp) << c.text;
    }
}

TEST(CharacterReference, RejectsWhatNamesNoCharacter) {
    const std::string_view cases[] = {
        "&#;",      "&#x;",     "&#65",       "&#6 5;",     "&#6a;",        "&#xG;",
        "&65;",     "&amp;",    "#65;",       "&#-1;",      "&#000000065;",  // nine digits
        "&#xD800;", "&#xDFFF;", "&#x110000;", "&#1114112;", "&#xFFFFFFFF;", "&#99999999;",
    };
    for (std::string_view text : cases) {
        char32_t cp = 0;
        EXPECT_EQ(readCharacterReference(text.data(), text.size(), cp), 0u) << text;
    }
}

TEST(CharacterReference, StopsAtTheGivenLength) {
    const char text[] = "&#65;";
    char32_t cp = 0;
    EXPECT_EQ(readCharacterReference(text, 4, cp), 0u);
    EXPECT_EQ(readCharacterReference(text, 5, cp), 5u);
}

}  // namespace
}  // namespace p2ptoolkit
