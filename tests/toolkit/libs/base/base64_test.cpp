#include "toolkit/libs/base/base64.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit/libs/base/charset.h"
#include "toolkit/libs/base/clock.h"

namespace p2ptoolkit {
namespace {

std::string bytes(const Memory& m) { return std::string(m.data() ? m.data() : "", m.size()); }

TEST(Base64, Rfc4648VectorsBothWays) {
    const char* vectors[][2] = {{"", ""},
                                {"f", "Zg=="},
                                {"fo", "Zm8="},
                                {"foo", "Zm9v"},
                                {"foob", "Zm9vYg=="},
                                {"fooba", "Zm9vYmE="},
                                {"foobar", "Zm9vYmFy"}};
    for (auto& v : vectors) {
        EXPECT_EQ(base64Encode(String(v[0])).toStdString(), v[1]) << v[0];
        EXPECT_EQ(bytes(base64Decode(String(v[1]))), v[0]) << v[1];
        EXPECT_EQ(bytes(base64Decode(v[1])), v[0]) << v[1];
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    for (size_t n = 0; n <= all.size(); n += 37) {
        std::string part = all.substr(0, n);
        String text = base64Encode(part.data(), static_cast<uint32_t>(part.size()));
        EXPECT_EQ(text.length(), n ? (n - 1) / 3 * 4 + 4 : 0);
        EXPECT_EQ(bytes(base64Decode(text)), part);
    }
}

TEST(Base64, DecodingRules) {
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {"Zm 9v\r\nYm\tFy", "foobar"},     // blanks anywhere between characters
        {"Zg==Zm9v", "f"},                 // stops at the first '='
        {"Zm9v==Zm9v", "foo"},             //   also where a group starts
        {"Zm9vZ=Zm9v", "foo"},             //   or has one character
        {"Zm8", "fo"},                     // unpadded: the end stops like '='
        {"Zg", "f"},                       //
        {"Z", ""},                         // a lone character yields nothing
        {"Zm9vY", "foo"},                  //
        {"   ", ""},                       //
        {"Zm9v  ", "foo"},                 //
        {"!!!!", std::string(3, '\xff')},  // bytes outside the alphabet count as 0xFF
        {"Zm\x80v", std::string("fo\xef")},
    };
    for (const Case& c : cases) EXPECT_EQ(bytes(base64Decode(c.text)), c.expected) << c.text;
}

TEST(Base64, DecodingAppendsToTheOutput) {
    Memory out;
    out.append(">", 1);
    base64DecodeBlock(out, "Zm9v", 4);
    EXPECT_EQ(bytes(out), ">foo");
}

TEST(CharSet, Tables) {
    String s("abc\x80=d");
    EXPECT_EQ(xmlDelimiters.findFirst(s, 0), 4u);  // 0x80 is not a delimiter
    EXPECT_EQ(xmlDelimiters.findFirst(s, 5), String::npos);
    EXPECT_EQ(xmlDelimiters.findFirst(s, 99), String::npos);
    for (char c : std::string(">/= \r\t\n")) EXPECT_TRUE(xmlDelimiters.contains(static_cast<unsigned char>(c)));
    EXPECT_EQ(notBlank.findFirst(String(" \t\r\nx"), 0), 4u);
    EXPECT_FALSE(notBlank.contains(' '));
    EXPECT_TRUE(notBlank.contains(0x80));
    CharSet inverted(true, "ab");
    EXPECT_FALSE(inverted.contains('a'));
    EXPECT_TRUE(inverted.contains('c'));
}

TEST(Clock, MicrosecondsAreWholeMilliseconds) {
    int64_t us = currentTimeUs();
    EXPECT_EQ(us % 1000, 0);
    EXPECT_GT(currentTimeMs(), 1600000000000LL);  // after 2020
    int64_t m1 = monotonicMs();
    EXPECT_GE(monotonicMs(), m1);
}

}  // namespace
}  // namespace p2ptoolkit
