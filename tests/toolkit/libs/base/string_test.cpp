#include "toolkit/libs/base/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/libs/base/exception.h"
#include "toolkit/libs/base/memory.h"

namespace p2ptoolkit {
namespace {

std::string str(const String& s) { return s.toStdString(); }

TEST(String, WrappingALiteralCopiesNothingUntilAppended) {
    static const char literal[] = "abc";
    String s(literal);
    EXPECT_EQ(s.data(), literal);
    EXPECT_TRUE(s.block().isNull());
    EXPECT_EQ(s.c_str(), literal);  // a NUL follows a wrapped C text

    s.append("d");
    EXPECT_EQ(str(s), "abcd");
    EXPECT_FALSE(s.block().isNull());
    EXPECT_STREQ(literal, "abc");
}

TEST(String, CopiesShareUntilOneIsWritten) {
    String a = String::copy("hello");
    String b = a;
    ASSERT_EQ(a.block().get(), b.block().get());
    EXPECT_EQ(a.block()->refCount(), 2);

    b.append(" world");
    EXPECT_NE(a.block().get(), b.block().get());
    EXPECT_EQ(str(a), "hello");
    EXPECT_EQ(str(b), "hello world");
    EXPECT_EQ(a.block()->refCount(), 1);

    String d = a.detach();
    EXPECT_NE(d.block().get(), a.block().get());
    EXPECT_EQ(d, a);
    EXPECT_TRUE(String().detach().isEmpty());
}

TEST(String, SubstringsShareAndAppendingToThemCopies) {
    String s = String::copy("abcdef");
    String m = s.mid(1, 3);
    EXPECT_EQ(m.block().get(), s.block().get());
    m.append("X");
    EXPECT_EQ(str(m), "bcdX");
    EXPECT_EQ(str(s), "abcdef");
}

TEST(String, GrowthFollowsTheSixtyFourByteRule) {
    MemoryBlock::releasePool();
    String s;
    for (int i = 0; i < 63; ++i) s.append("x", 1);
    ASSERT_EQ(s.length(), 63u);
    EXPECT_EQ(s.block()->capacity(), 64u);
    const MemoryBlock* before = s.block().get();
    s.append("y", 1);
    EXPECT_EQ(s.block().get(), before);  // grown in place, same block object
    EXPECT_EQ(s.block()->capacity(), 128u);
    EXPECT_EQ(s.data()[64], 0);
}

TEST(String, CStrTerminatesWithoutCopyingWhenItCan) {
    String s = String::copy("abcdef");
    EXPECT_EQ(s.c_str(), s.data());

    String m = s.mid(0, 3);
    const char* before = m.data();
    const char* c = m.c_str();
    EXPECT_STREQ(c, "abc");
    EXPECT_NE(c, before);
    EXPECT_EQ(str(s), "abcdef");
}

TEST(String, CStrOfAForeignBufferNeverLooksPastIt) {
    // A wrapped buffer that is not followed by a NUL: the byte after it is not
    // the String's to read, so c_str copies.
    std::vector<char> buffer = {'a', 'b', 'c'};
    String s(buffer.data(), 3);
    const char* c = s.c_str();
    EXPECT_STREQ(c, "abc");
    EXPECT_NE(c, buffer.data());

    // A String that ends exactly at the end of its block: the byte after it
    // is outside the block, so c_str copies rather than reading it.
    gc::Ptr<MemoryBlock> block(MemoryBlock::allocateOrThrow(64));
    std::memset(block->buffer(), 'z', 64);
    String full(block->buffer(), 64, block);
    const char* terminated = full.c_str();
    EXPECT_NE(terminated, block->buffer());
    EXPECT_EQ(std::strlen(terminated), 64u);
}

TEST(String, CStrOfAShortenedLiteralStopsAtTheNewLength) {
    // Shortening a wrapped C text leaves its next byte in place: not a NUL.
    static const char literal[] = "Content-Length";
    String s(literal);
    s.setLength(7);
    EXPECT_STREQ(s.c_str(), "Content");
    EXPECT_STREQ(literal, "Content-Length");
}

TEST(String, NullPointersGiveTheEmptyString) {
    String a(static_cast<const char*>(nullptr));
    String b(nullptr, 5);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(b.isEmpty());
    EXPECT_STREQ(b.c_str(), "");
}

TEST(String, MidHandlesEveryRange) {
    String s("abcdef");
    struct Case {
        uint32_t pos, n;
        const char* expected;
    } cases[] = {
        {2, String::npos, "cdef"},
        {6, 1, ""},
        {1, 0, ""},
        {0, 3, "abc"},
        {4, 2, "ef"},
        {4, 5, "ef"},
        {7, 1, ""},
        {1, 0xFFFFFFF0u, "bcdef"},
        {5, 0xFFFFFFFEu, "f"},
        {String::npos, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(str(s.mid(c.pos, c.n)), c.expected) << c.pos << "," << c.n;
    EXPECT_EQ(str(s.mid(3)), "def");
    EXPECT_EQ(str(s.mid(9)), "");
}

TEST(String, TrimAndAfterLast) {
    EXPECT_EQ(str(String(" \t a b \r\n").trim()), "a b");
    EXPECT_EQ(str(String("   ").trim()), "");
    EXPECT_EQ(str(String("").trim()), "");
    EXPECT_EQ(str(String(std::string("\0x\0", 3).data(), 3).trim()), "x");
    EXPECT_EQ(str(String("a/b/c").afterLast('/')), "c");
    EXPECT_EQ(str(String("abc").afterLast('/')), "");
    String t;
    t.assignTrimmed(String(" v "));
    EXPECT_EQ(str(t), "v");
}

TEST(String, Searches) {
    String s("Content-Length: 12\r\nHost: x\r\n");
    EXPECT_EQ(s.find(':'), 14u);
    EXPECT_EQ(s.find(':', 15), 24u);
    EXPECT_EQ(s.find(':', String::npos), String::npos);
    EXPECT_EQ(s.find('Z'), String::npos);
    EXPECT_EQ(s.rfind('\n'), s.length() - 1);
    EXPECT_EQ(s.find("Host", 4, 0, s.length()), 20u);
    EXPECT_EQ(s.find("Host", 4, 0, 23), String::npos);  // must end before `to`
    EXPECT_EQ(s.find("", 0, 5, s.length()), 5u);
    EXPECT_EQ(s.findIgnoreCase("content-length", 14, 0, s.length()), 0u);
    EXPECT_EQ(s.findIgnoreCase("host", 4, 1, s.length()), 20u);
    EXPECT_EQ(s.findIgnoreCase("host", 4, String::npos, s.length()), String::npos);
    EXPECT_EQ(s.findFirstOf("\r\n", 0), 18u);
    EXPECT_EQ(s.findFirstOf("xyz", 3, 0), 26u);
    EXPECT_EQ(s.findFirstOf("\r", String::npos), String::npos);
    EXPECT_EQ(s.skipBlanks(15), 16u);
    EXPECT_EQ(String("  \t\r\n").skipBlanks(0), String::npos);
    EXPECT_EQ(String("  ab").skipBlanks(0, 1), String::npos);
}

TEST(String, Comparisons) {
    EXPECT_EQ(String("abc"), String::copy("abc"));
    EXPECT_NE(String("abc"), String("abd"));
    EXPECT_NE(String("abc"), String("ab"));
    EXPECT_TRUE(String("Content-Type").equalsIgnoreCase("content-type"));
    EXPECT_FALSE(String("Content-Type").equalsIgnoreCase("content-typ"));

    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {{"b", "aa", -1}, {"ab", "ac", -1}, {"\xff", "a", 1}, {"same", "same", 0}, {"", "a", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(String::compareItems(String(c.a), String(c.b)), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(String::compareItems(String(c.b), String(c.a)), -c.expected);
    }
}

TEST(String, CaseAndReplacement) {
    String plain = String::copy("lower only 1");
    EXPECT_EQ(plain.toLower().data(), plain.data());  // shared when nothing changes
    EXPECT_EQ(str(String("MiXeD \xC9").toLower()), "mixed \xC9");
    EXPECT_EQ(str(String("a/b/c").replace('/', '\\')), "a\\b\\c");
    String none = String::copy("abc");
    EXPECT_EQ(none.replace('/', '\\').data(), none.data());
    EXPECT_EQ(str(String("abcab").replace(String("ab"), String("x"))), "xcx");
    String cd = String::copy("cd");
    EXPECT_EQ(cd.replace(String("ab"), String("x")).data(), cd.data());
    EXPECT_EQ(str(String("aaaa").replace(String("aa"), String("b"))), "bb");
}

TEST(String, NumbersToText) {
    EXPECT_EQ(str(String::fromInt(INT32_MIN)), "-2147483648");
    EXPECT_EQ(str(String::fromInt(INT32_MAX)), "2147483647");
    EXPECT_EQ(str(String::fromUInt(UINT32_MAX)), "4294967295");
    EXPECT_EQ(str(String::fromUInt64(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(str(String::fromShort(INT16_MIN)), "-32768");
    EXPECT_EQ(str(String::fromUShort(65535)), "65535");
    EXPECT_EQ(str(String::fromByte(255)), "255");
    String n = String::fromUInt(7);
    EXPECT_EQ(n.block()->capacity(), 64u);
    EXPECT_EQ(n.c_str(), n.data());
}

TEST(String, TextToNumbers) {
    struct Case {
        const char* text;
        int32_t toInt;
        int32_t toLong;
    } cases[] = {
        {"-12x", -12, -12},
        {"+7", 7, 7},
        {"", 0, 0},
        {"x", 0, 0},
        {"12ab", 12, 12},
        {"  42", 0, 42},
        {"4294967297", 1, INT32_MAX},
        {"-2147483648", INT32_MIN, INT32_MIN},
        {"-99999999999", -1215752191, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(String(c.text).toInt(), c.toInt) << c.text;
        EXPECT_EQ(String::toInt(c.text), c.toInt) << c.text;
        EXPECT_EQ(String(c.text).toLong(), c.toLong) << c.text;
    }
    uint32_t used = 0;
    EXPECT_EQ(String::parseDecimal("123z", 4, &used), 123u);
    EXPECT_EQ(used, 3u);
    EXPECT_EQ(String::parseDecimal("99", 1), 9u);  // the range ends the number
    EXPECT_EQ(String("18446744073709551615").toInt64(), -1);
    EXPECT_EQ(String("65537").toUShort(), 1);
}

TEST(String, Tokenizer) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a,b", {"a", "b"}}, {"a,", {"a", ""}}, {"", {""}}, {",a", {"", "a"}}, {"a,,b", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        StringTokenizer t(String(c.text), ',');
        std::vector<std::string> got;
        while (t.hasMoreTokens()) got.push_back(str(t.nextToken()));
        EXPECT_EQ(got, c.tokens) << c.text;
        EXPECT_TRUE(t.nextToken().isEmpty());
    }
}

TEST(String, MultiPartAppendsReserveOnceAndMayNameTheTargetItself) {
    String s = String::copy("ab");
    s.append(s, '-', s);
    EXPECT_EQ(str(s), "abab-ab");
    String t;
    t.append('(', String("x"), ')', String("y"));
    EXPECT_EQ(str(t), "(x)y");
    String u;
    u.append(String(""), String(""));
    EXPECT_TRUE(u.isEmpty());
    EXPECT_TRUE(u.block().isNull());

    String v = String::copy("0123456789");
    v.append(v.data() + 2, 3);  // a source inside the String's own buffer
    EXPECT_EQ(str(v), "0123456789234");
}

TEST(String, SizesThatWouldWrapThrowAndChangeNothing) {
    String s = String::copy("abc");
    EXPECT_THROW(s.reserveAppend(0xFFFFFFF0u), NullException);
    EXPECT_EQ(str(s), "abc");
    EXPECT_THROW(s.setLength(0xFFFFFFFFu), NullException);
    EXPECT_EQ(s.length(), 3u);
    EXPECT_THROW(MemoryBlock::allocateOrThrow(0xFFFFFFF0u), NullException);
}

TEST(String, ToWideConvertsUtf8) {
    String s("h\xC3\xA9\xF0\x9F\x98\x80\xFF");
    char16_t* w = s.toWide();
    std::u16string got(w);
    delete[] w;
    EXPECT_EQ(got, std::u16string(u"h\u00e9\U0001F600\uFFFD"));
}

}  // namespace
}  // namespace p2ptoolkit
