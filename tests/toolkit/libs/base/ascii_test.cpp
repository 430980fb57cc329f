#include "toolkit/libs/base/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <string_view>

namespace p2ptoolkit {
namespace {

bool in(const char* set, char c) { return c != 0 && std::strchr(set, c) != nullptr; }

TEST(Ascii, ClassesHoldExactlyTheirBytesAndNoHighByte) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        EXPECT_EQ(isBlank(c), in(" \t\r\n", c)) << b;
        EXPECT_EQ(isSpaceOrTab(c), in(" \t", c)) << b;
        EXPECT_EQ(isCSpace(c), std::isspace(b) != 0) << b;  // the tests run in the "C" locale
        EXPECT_EQ(isDigit(c), std::isdigit(b) != 0) << b;
        const int hex = hexDigitValue(c);
        if (std::isxdigit(b))
            EXPECT_EQ(hex, std::isdigit(b) ? b - '0' : std::tolower(b) - 'a' + 10) << b;
        else
            EXPECT_EQ(hex, -1) << b;
        EXPECT_EQ(lowerAscii(c), static_cast<char>(std::tolower(b))) << b;
    }
}

TEST(Ascii, CaseFoldingComparesBothSides) {
    struct Case {
        std::string_view a, b;
        bool equal, startsWith;
    } cases[] = {
        {"Text/XML", "text/xml", true, true},
        {"text/xml", "TEXT/XML", true, true},
        {"text/xml; charset=utf-8", "Text/Xml", false, true},
        {"text", "text/xml", false, false},
        {"", "", true, true},
        {"abc", "", false, true},
        {"\xC9t\xC9", "\xE9t\xE9", false, false},  // no folding beyond ASCII
        {"@[`{", "@[`{", true, true},
        {"@", "`", false, false},  // the neighbours of the letter ranges stay apart
    };
    for (const Case& c : cases) {
        EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(startsWithIgnoreCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
    }
}

TEST(Ascii, AtoiClampedReadsAsAtoiWithinThirtyTwoBits) {
    struct Case {
        std::string_view text;
        int32_t value;
    } cases[] = {
        {"1", 1},
        {"en", 0},
        {"", 0},
        {"  -3x", -3},
        {"\v\f\r\n\t+7", 7},
        {"+-1", 0},
        {"- 1", 0},
        {"12 34", 12},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"99999999999999999999999", INT32_MAX},
        {"-99999999999999999999999", INT32_MIN},
        {"0000000000000000000042", 42},
        {std::string_view("123456", 3), 123},  // stops at the end of the view, not at a NUL
    };
    for (const Case& c : cases) EXPECT_EQ(atoiClamped(c.text), c.value) << c.text;
}

TEST(Ascii, ScanClampedIntReportsWhereTheDigitsEnd) {
    struct Case {
        std::string_view text;
        size_t end;  // 0: no number
        int32_t value;
    } cases[] = {
        {" 42;", 3, 42}, {"-0x", 2, 0}, {"99999999999999999999!", 20, INT32_MAX}, {"", 0, 0}, {" \t+", 0, 0},
        {"x1", 0, 0},    {"12", 2, 12},
    };
    for (const Case& c : cases) {
        int32_t v = -7;
        const char* stop = scanClampedInt(c.text.data(), c.text.data() + c.text.size(), v);
        if (c.end == 0) {
            EXPECT_EQ(stop, nullptr) << c.text;
            EXPECT_EQ(v, -7) << c.text;
        } else {
            EXPECT_EQ(stop, c.text.data() + c.end) << c.text;
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    const char digits[] = "123456";
    int32_t v = 0;
    EXPECT_EQ(scanClampedInt(digits, digits + 2, v), digits + 2);  // never past end
    EXPECT_EQ(v, 12);
}

}  // namespace
}  // namespace p2ptoolkit
