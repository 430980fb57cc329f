/*
 * Tests the XML-RPC text form of Value and the helpers beneath it: entity escaping and unescaping,
 * tag scanning, and scanners for 32-bit integers, doubles and the fixed date pattern that read
 * only the given slice in the C locale. Writer tests pin exact output strings, including no
 * <string> tag for strings, fixed-notation doubles and dropped invalid array elements. Reader
 * tests feed strings to fromXml through expectRead, where a failure must return false, leave the
 * value invalid and keep pos at 0. CommaLocale switches the process to a decimal comma to show
 * that doubles ignore the locale. Further tests cover the nesting limit, positions after a read,
 * and faults.
 */
#include "toolkit/libs/xmlrpc/valuexml.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "tests/support/toolkit/libs/xmlrpc/datetimes.h"
#include "toolkit/libs/xmlrpc/arrayvalue.h"
#include "toolkit/libs/xmlrpc/structvalue.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {
namespace {

// The nesting builders return std::string, so this copies their text into a String for fromXml.
String text(const std::string& s) { return String::copy(s); }

using test::dateTime;

// ---- tag helpers ----

TEST(TagHelperTest, EscapeAndUnescape) {
    struct Case {
        const char* plain;
        const char* escaped;
    };
    // Each case is checked both ways. "&amp;" shows that escaping is not idempotent: its & is
    // escaped again, and unescaping removes just that one level.
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a<b&c", "a&lt;b&amp;c"},
        {"<>&'\"", "&lt;&gt;&amp;&apos;&quot;"},
        {"&amp;", "&amp;amp;"},
        {"tail&", "tail&amp;"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeXml(String(c.plain)), c.escaped);
        EXPECT_EQ(unescapeXml(String(c.escaped)), c.plain);
    }
}

// Long texts whose plain runs are of every length around the sizes that the
// escaping copies in one move, with the escaped text many kilobytes long,
// appended after what the output already holds.
TEST(TagHelperTest, EscapingLongTextsKeepsEveryByte) {
    // A plain one-character-at-a-time reference for the five special characters, to compare with
    // appendEscapedXml's bulk copying of plain runs.
    auto expected = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            switch (c) {
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '&':
                    out += "&amp;";
                    break;
                case '\'':
                    out += "&apos;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                default:
                    out += c;
            }
        }
        return out;
    };
    const char specials[] = "<>&'\"";
    // Every third piece is a run of the chosen length, and the others take (k * 7) % 70 letters,
    // so k = 1 gives 7 and k = 2 gives 14. Each piece ends in a special character, every eleventh
    // gets a second one, and the loop stops once the text reaches 20000 bytes.
    for (size_t runs : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 300u, 5000u}) {
        std::string text;
        for (size_t k = 0; text.size() < 20000; ++k) {
            text.append(k % 3 == 0 ? runs : (k * 7) % 70, static_cast<char>('a' + k % 26));
            text += specials[k % 5];
            if (k % 11 == 0) text += specials[(k + 1) % 5];
        }
        // Dropping the last byte changes how the text ends, while the "x" prefix shifts every run
        // by one byte and the text ends on a plain run.
        for (const std::string& s : {text, text.substr(0, text.size() - 1), "x" + text + "tail of some length"}) {
            SCOPED_TRACE(runs);
            // The output already holds "<value>", so appendEscapedXml must append after it rather
            // than overwrite it.
            std::string out = "<value>";
            appendEscapedXml(out, s.data(), static_cast<uint32_t>(s.size()));
            EXPECT_EQ(out, "<value>" + expected(s));
        }
    }
}

TEST(TagHelperTest, UnescapeKeepsWhatIsNotAReference) {
    struct Case {
        const char* input;
        const char* output;
    };
    // Only lowercase named references that end in ';' are decoded, and "&&lt;" keeps its first &
    // but decodes the rest. Numeric references take decimal digits or x/X hex digits and become
    // UTF-8: 233 takes two bytes, 0x20AC three and 0x1F600 four. No digits, a missing ';', a bad
    // digit, zero, a surrogate, a value past 0x10FFFF or an overflowing number all leave the text
    // as it is.
    const Case cases[] = {
        {"&", "&"},
        {"a & b", "a & b"},
        {"&lt", "&lt"},
        {"&LT;", "&LT;"},
        {"&unknown;", "&unknown;"},
        {"&&lt;", "&<"},
        {"&#39;", "'"},
        {"&#x27;", "'"},
        {"&#X27;", "'"},
        {"&#60;b", "<b"},
        {"&#233;", "\xC3\xA9"},
        {"&#x20AC;", "\xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#39", "&#39"},
        {"&#0;", "&#0;"},
        {"&#xD800;", "&#xD800;"},
        {"&#x110000;", "&#x110000;"},
        {"&#123456789;", "&#123456789;"},
        {"&#3a;", "&#3a;"},
    };
    for (const Case& c : cases) EXPECT_EQ(unescapeXml(String(c.input)), c.output) << c.input;
}

TEST(TagHelperTest, ExpectTag) {
    struct Case {
        const char* xml;
        int pos;
        bool found;
        int after;
    };
    // expectTag skips space, tab, CR, LF, VT and FF before the tag, so the second case ends at 6 +
    // 7 = 13. The match is case-sensitive. Any failure, including pos at the end or negative,
    // leaves pos unchanged.
    const Case cases[] = {
        {"<value>x", 0, true, 7},   {" \t\r\n\v\f<value>", 0, true, 13}, {"<Value>", 0, false, 0},
        {"  <val", 0, false, 0},    {"x<value>", 0, false, 0},           {"<value>", 7, false, 7},
        {"<value>", -1, false, -1},
    };
    for (const Case& c : cases) {
        int pos = c.pos;
        EXPECT_EQ(expectTag(tags::value, String(c.xml), pos), c.found) << c.xml;
        EXPECT_EQ(pos, c.after) << c.xml;
    }
}

TEST(TagHelperTest, NextTag) {
    struct Case {
        const char* xml;
        int pos;
        const char* tag;
        int after;
    };
    // nextTag returns the next tag with its brackets and moves pos just past it, but not past the
    // blanks after it: 2 blanks plus 8 gives 10. Text before the tag or an unclosed '<' gives an
    // empty result with pos unchanged.
    const Case cases[] = {
        {"<i4>5", 0, "<i4>", 4}, {"  <struct> ", 0, "<struct>", 10},
        {"abc<i4>", 0, "", 0},   {"  ", 0, "", 0},
        {"<i4", 0, "", 0},       {"<a><b>", 3, "<b>", 6},
        {"<a>", 3, "", 3},
    };
    for (const Case& c : cases) {
        int pos = c.pos;
        EXPECT_EQ(nextTag(String(c.xml), pos), c.tag) << c.xml;
        EXPECT_EQ(pos, c.after) << c.xml;
    }
}

TEST(TagHelperTest, FindTagAndReadElementText) {
    String xml("<a>x</a><name> a&amp;b </name>tail");
    int pos = 0;
    // findTag leaves pos just after the tag, and "</a>" ends at 8. A second search from there
    // fails and keeps pos at 8.
    EXPECT_TRUE(findTag(String("</a>"), xml, pos));
    EXPECT_EQ(pos, 8);
    EXPECT_FALSE(findTag(String("</a>"), xml, pos));
    EXPECT_EQ(pos, 8);

    pos = 0;
    // The text comes back raw, neither unescaped nor trimmed, and pos moves past the closing tag.
    EXPECT_EQ(readElementText(tags::name, xml, pos), " a&amp;b ");
    EXPECT_EQ(xml.mid(static_cast<uint32_t>(pos)), "tail");
    // A missing closing tag: empty, pos unchanged.
    String open("<name>abc");
    pos = 0;
    EXPECT_TRUE(readElementText(tags::name, open, pos).isEmpty());
    EXPECT_EQ(pos, 0);
    pos = 100;
    EXPECT_TRUE(readElementText(tags::name, xml, pos).isEmpty());
    EXPECT_EQ(pos, 100);
}

// ---- numbers and dates in the C locale ----

TEST(NumberTextTest, ScanIntIsStrtolWithin32Bits) {
    struct Case {
        const char* input;
        bool found;
        int32_t value;
        int used;
    };
    // scanInt skips leading blanks and takes an optional sign. It clamps past the 32-bit bounds,
    // so 2147483648 reads as 2147483647. The returned pointer is one past the last digit, so "
    // \n-7x" uses 4 bytes. A sign not directly followed by a digit, as in "- 5", is no number.
    const Case cases[] = {
        {"5", true, 5, 1},
        {" \n-7x", true, -7, 4},
        {"+12", true, 12, 3},
        {"2147483647", true, 2147483647, 10},
        {"2147483648", true, 2147483647, 10},
        {"-2147483648", true, -2147483647 - 1, 11},
        {"-99999999999999999999", true, -2147483647 - 1, 21},
        {"", false, 0, 0},
        {"-", false, 0, 0},
        {"abc", false, 0, 0},
        {"- 5", false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string s = c.input;
        int32_t v = 0;
        const char* stop = scanInt(s.data(), s.data() + s.size(), v);
        EXPECT_EQ(stop != nullptr, c.found) << c.input;
        if (!stop) continue;
        EXPECT_EQ(v, c.value) << c.input;
        EXPECT_EQ(stop - s.data(), c.used) << c.input;
    }
}

TEST(NumberTextTest, ScannersStopAtTheEndOfTheSlice) {
    // The digits go on past the slice: only the slice is read.
    const char digits[] = "123456";
    int32_t v = 0;
    // Only "123" lies inside the slice, so the digits past it are never read.
    EXPECT_EQ(scanInt(digits, digits + 3, v), digits + 3);
    EXPECT_EQ(v, 123);
    double d = 0;
    const char number[] = "1.2345";
    EXPECT_EQ(scanDouble(number, number + 3, d), number + 3);
    EXPECT_EQ(d, 1.2);
    DateTime t;
    const char stamp[] = "20240105T08:09:10";
    // The 16-byte slice cuts the last digit of the seconds, so "10" reads as 1.
    EXPECT_EQ(scanDateTime(stamp, stamp + 16, t), stamp + 16);
    EXPECT_EQ(t.second, 1);
}

TEST(NumberTextTest, ScanDouble) {
    struct Case {
        const char* input;
        bool found;
        double value;
    };
    // In the C locale a comma ends the number, so "1,5" reads as 1.0. "1e999" overflows and fails
    // rather than giving infinity, and "+-1" has two signs.
    const Case cases[] = {
        {"1.5", true, 1.5}, {" -2.25e1", true, -22.5}, {"+.5", true, 0.5}, {"7", true, 7.0},    {"1,5", true, 1.0},
        {"", false, 0},     {"x", false, 0},           {"+-1", false, 0},  {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        const std::string s = c.input;
        double v = 0;
        const char* stop = scanDouble(s.data(), s.data() + s.size(), v);
        EXPECT_EQ(stop != nullptr, c.found) << c.input;
        if (stop) {
            EXPECT_EQ(v, c.value) << c.input;
        }
    }
}

TEST(NumberTextTest, ScanDateTimeAsTheFixedPattern) {
    struct Case {
        const char* input;
        bool found;
        DateTime value;
    };
    // Each field is a width-limited number that may start with blanks. In " 9870203..." the blank
    // is skipped, the year takes 9870, the month 20 and the day only 3 before 'T'. On failure the
    // date stays equal to a default DateTime.
    const Case cases[] = {
        {"20240105T08:09:10", true, dateTime(2024, 1, 5, 8, 9, 10)},
        {"09870203T04:05:06", true, dateTime(987, 2, 3, 4, 5, 6)},
        // A blank-padded year reads as another date.
        {" 9870203T04:05:06", true, dateTime(9870, 20, 3, 4, 5, 6)},
        {"2024 1 5T 8: 9:10", true, dateTime(2024, 1, 5, 8, 9, 10)},
        {"2024-01-05T08:09:10", false, DateTime()},
        {"20240105 08:09:10", false, DateTime()},
        {"20240105T08:09", false, DateTime()},
        {"", false, DateTime()},
    };
    for (const Case& c : cases) {
        const std::string s = c.input;
        DateTime t;
        const char* stop = scanDateTime(s.data(), s.data() + s.size(), t);
        EXPECT_EQ(stop != nullptr, c.found) << c.input;
        EXPECT_EQ(t, c.value) << c.input;
    }
}

// Switches the process to a French locale, whose decimal separator is a
// comma. When none is installed, one is built into a temporary folder.
class CommaLocale {
public:
    // Installed names are tried first. Otherwise the locale is built with localedef into the
    // temporary folder and LOCPATH points there. If nothing works, active() stays false and the
    // test skips.
    CommaLocale() {
        for (const char* name : {"fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"})
            if (use(name)) return;
        if (!std::filesystem::exists("/usr/share/i18n/locales/fr_FR")) return;
        const std::string command = "localedef -i fr_FR -f UTF-8 " + m_dir.path() + "/fr_FR.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return;
        ::setenv("LOCPATH", m_dir.path().c_str(), 1);
        use("fr_FR.UTF-8");
    }
    // setlocale and LOCPATH affect the whole process, so both are put back for the tests that run
    // after this one.
    ~CommaLocale() {
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
    }
    bool active() const { return m_active; }

private:
    bool use(const char* name) {
        // setlocale returns null when the locale is missing, and a locale only counts when its
        // decimal point really is a comma.
        m_active = std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",";
        return m_active;
    }

    test::TempDir m_dir;
    bool m_active = false;
};

// ---- writing ----

TEST(ValueWriterTest, ExactText) {
    Value array;
    array.append(Value(1));
    array.append(Value("a<b"));
    Value structure;
    structure.set("b", Value(2));
    structure.set("aa", Value(true));
    Value nested;
    nested.set("x", array);
    Value withInvalid;
    withInvalid.set(1, Value(5));
    struct Case {
        Value value;
        const char* xml;
    };
    // An invalid value writes nothing, and strings carry no <string> tag. Doubles use fixed
    // notation, so 1e20 prints all 21 digits. Years are padded to four digits. withInvalid leaves
    // index 0 unset, so only the 5 appears. Struct members follow insertion order, so "b" comes
    // before "aa".
    const Case cases[] = {
        {Value(), ""},
        {Value(-7), "<value><i4>-7</i4></value>"},
        {Value(std::numeric_limits<int>::min()), "<value><i4>-2147483648</i4></value>"},
        {Value(1.5), "<value><double>1.5</double></value>"},
        {Value(-0.000001), "<value><double>-0.000001</double></value>"},
        {Value(1e20), "<value><double>100000000000000000000</double></value>"},
        {Value(1e-9), "<value><double>0.000000001</double></value>"},
        {Value(true), "<value><boolean>1</boolean></value>"},
        {Value(false), "<value><boolean>0</boolean></value>"},
        {Value(""), "<value></value>"},
        {Value("a<b&c"), "<value>a&lt;b&amp;c</value>"},
        {Value("'\">"), "<value>&apos;&quot;&gt;</value>"},
        {Value(dateTime(2024, 1, 5, 8, 9, 10)),
         "<value><dateTime.iso8601>20240105T08:09:10</dateTime.iso8601></value>"},
        {Value(dateTime(987, 2, 3, 4, 5, 6)), "<value><dateTime.iso8601>09870203T04:05:06</dateTime.iso8601></value>"},
        {Value(dateTime(5, 12, 31, 23, 59, 59)),
         "<value><dateTime.iso8601>00051231T23:59:59</dateTime.iso8601></value>"},
        {Value(Memory("hello", 5)), "<value><base64>aGVsbG8=</base64></value>"},
        {Value(Memory()), "<value><base64></base64></value>"},
        {array, "<value><array><data><value><i4>1</i4></value><value>a&lt;b</value></data></array></value>"},
        {structure,
         "<value><struct><member><name>b</name><value><i4>2</i4></value></member><member><name>aa</name><value>"
         "<boolean>1</boolean></value></member></struct></value>"},
        {nested,
         "<value><struct><member><name>x</name><value><array><data><value><i4>1</i4></value><value>a&lt;b</value>"
         "</data></array></value></member></struct></value>"},
        {withInvalid, "<value><array><data><value><i4>5</i4></value></data></array></value>"},
        {Value::faultUnknownMethod,
         "<value><struct><member><name>faultCode</name><value><i4>1</i4></value></member><member><name>faultString"
         "</name><value>unknown method name</value></member></struct></value>"},
        {Value(-3, String("a&b")),
         "<value><struct><member><name>faultCode</name><value><i4>-3</i4></value></member><member><name>faultString"
         "</name><value>a&amp;b</value></member></struct></value>"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.value.toXml(), c.xml) << c.xml;
    EXPECT_EQ(Value::faultUnknownMethod.toXml().length(), 171u);
}

TEST(ValueWriterTest, StructMemberNamesAreEscaped) {
    Value s;
    s.set("a&b", Value(1));
    EXPECT_EQ(s.toXml(),
              "<value><struct><member><name>a&amp;b</name><value><i4>1</i4></value></member></struct></value>");
}

TEST(ValueWriterTest, DoublesIgnoreTheProcessLocale) {
    CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no French locale can be had";
    char printed[32];
    // printf shows that the comma locale is in effect before checking that Value ignores it when
    // writing and reading.
    std::snprintf(printed, sizeof printed, "%f", 1.5);
    ASSERT_STREQ(printed, "1,500000");  // what printf would have written
    EXPECT_EQ(Value(1.5).toXml(), "<value><double>1.5</double></value>");
    int pos = 0;
    // The constructor reads a value from the text, starting at pos.
    Value v(String("<value><double>2.25</double></value>"), pos);
    EXPECT_EQ(v.asDouble(), 2.25);
}

TEST(ValueWriterTest, DoublesReadBackUnchangedWithoutAnExponent) {
    const double values[] = {3.141592653589793,
                             0.1,
                             1e-9,
                             -2.5e-7,
                             123456789.123,
                             1e300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(),
                             -0.0};
    for (double d : values) {
        const String xml = Value(d).toXml();
        const std::string text = xml.toStdString();
        // "<value><double>" is 15 characters and "</double></value>" is 17, so this cuts out just
        // the number.
        const std::string number = text.substr(15, text.size() - 15 - 17);
        // No exponent appears even for the largest double and denorm_min, so their texts are very
        // long, yet they must read back to the same bits.
        EXPECT_EQ(number.find_first_of("eE"), std::string::npos) << text;
        int pos = 0;
        Value back(xml, pos);
        ASSERT_EQ(back.type(), kDouble) << text;
        EXPECT_EQ(back.asDouble(), d) << text;
        EXPECT_EQ(std::signbit(back.asDouble()), std::signbit(d)) << text;
        EXPECT_EQ(pos, static_cast<int>(xml.length())) << text;
    }
    EXPECT_EQ(Value(3.141592653589793).toXml(), "<value><double>3.141592653589793</double></value>");
}

TEST(ValueWriterTest, ParamText) {
    Value array;
    array.append(Value(1));
    array.append(Value());
    array.append(Value("x"));
    // Each array element becomes one <param>, and an invalid element keeps an empty
    // <param></param> slot, unlike toXml, which drops it.
    EXPECT_EQ(array.toParamXml(),
              "<param><value><i4>1</i4></value></param><param></param><param><value>x</value></param>");
    EXPECT_EQ(Value(3).toParamXml(), "<param><value><i4>3</i4></value></param>");
    Value empty;
    (void)empty.asArray();
    EXPECT_TRUE(empty.toParamXml().isEmpty());
    EXPECT_TRUE(Value().toParamXml().isEmpty());
}

// ---- reading ----

struct ReadCase {
    const char* xml;
    // An invalid expected value marks a case whose read must fail.
    Value expected;  // invalid: the read fails
};

void expectRead(const ReadCase& c) {
    const String xml(c.xml);
    int pos = 0;
    Value v;
    const bool ok = v.fromXml(xml, pos);
    if (!c.expected.isValid()) {
        EXPECT_FALSE(ok) << c.xml;
        EXPECT_FALSE(v.isValid()) << c.xml;
        EXPECT_EQ(pos, 0) << c.xml;
        return;
    }
    ASSERT_TRUE(ok) << c.xml;
    // The type is checked besides the value.
    EXPECT_FALSE(v != c.expected) << c.xml << " read as " << v.toXml().toStdString();
    EXPECT_EQ(v.type(), c.expected.type()) << c.xml;
}

TEST(ValueReaderTest, Scalars) {
    DateTime read = dateTime(2024, 1, 5, 8, 9, 10);
    read.daylight = -1;
    DateTime early = dateTime(987, 2, 3, 4, 5, 6);
    early.daylight = -1;
    // Untyped text is a string kept with its blanks, while blanks around a typed element are
    // skipped. int and i4 both read integers, clamped to 32 bits. base64 may hold line breaks, and
    // a read date gets daylight -1.
    const ReadCase cases[] = {
        {"<value>abc</value>", Value("abc")},
        {"<value><string>abc</string></value>", Value("abc")},
        {"<value> <string>abc</string> </value>", Value("abc")},
        {"<value></value>", Value("")},
        {"<value>  </value>", Value("  ")},
        {"<value> x </value>", Value(" x ")},
        {"<value>a&lt;b&amp;c</value>", Value("a<b&c")},
        {"<value>&#60;&#x3C;</value>", Value("<<")},
        {"<value><int>5</int></value>", Value(5)},
        {"<value><i4> -7</i4></value>", Value(-7)},
        {"<value><i4>+7 </i4></value>", Value(7)},
        {"<value><i4>99999999999</i4></value>", Value(2147483647)},
        {"<value><boolean>1</boolean></value>", Value(true)},
        {"<value><boolean>0</boolean></value>", Value(false)},
        {"<value><double>1.5</double></value>", Value(1.5)},
        {"<value><double>-2e3</double></value>", Value(-2000.0)},
        {"<value><dateTime.iso8601>20240105T08:09:10</dateTime.iso8601></value>", Value(read)},
        {"<value><dateTime.iso8601>09870203T04:05:06</dateTime.iso8601></value>", Value(early)},
        {"<value><base64>aGVs\r\nbG8=</base64></value>", Value(Memory("hello", 5))},
        {"<value><base64></base64></value>", Value(Memory())},
        // The closing tags are found by a forward search; missing ones are no error.
        {"<value><i4>5", Value(5)},
        {"<value><i4>5</int></value>", Value(5)},
    };
    for (const ReadCase& c : cases) expectRead(c);
}

TEST(ValueReaderTest, ValuesThatDoNotDecodeFail) {
    // nil and i8 are not read. A boolean must be 0 or 1, and an integer, double or date must use
    // its whole text, so "12x" and a trailing Z fail. base64 fails on a bad character or data
    // after the padding. An array needs <data>, and any bad element or a member without a name or
    // value fails the whole container.
    const ReadCase cases[] = {
        {"", Value()},
        {"abc", Value()},
        {"<value><nil/></value>", Value()},
        {"<value><i8>5</i8></value>", Value()},
        {"<value><string/></value>", Value()},
        {"<value><boolean>2</boolean></value>", Value()},
        {"<value><boolean>-1</boolean></value>", Value()},
        {"<value><boolean>true</boolean></value>", Value()},
        {"<value><boolean></boolean></value>", Value()},
        {"<value><int>abc</int></value>", Value()},
        {"<value><i4>12x</i4></value>", Value()},
        {"<value><i4></i4></value>", Value()},
        {"<value><double>abc</double></value>", Value()},
        {"<value><double>1,5</double></value>", Value()},
        {"<value><double>1e999</double></value>", Value()},
        {"<value><dateTime.iso8601>2024-01-05T08:09:10</dateTime.iso8601></value>", Value()},
        {"<value><dateTime.iso8601>20240105T08:09:10Z</dateTime.iso8601></value>", Value()},
        {"<value><dateTime.iso8601>20240105T08:09:10", Value()},
        {"<value><base64>aGVs*G8=</base64></value>", Value()},
        {"<value><base64>QQ==QQ==</base64></value>", Value()},
        {"<value>abc", Value()},
        {"<value><base64>QQ==", Value()},
        {"<value><array></array></value>", Value()},
        {"<value><array><data><value><boolean>2</boolean></value></data></array></value>", Value()},
        {"<value><array><data><value><i4>1</i4></value><value><nil/></value></data></array></value>", Value()},
        {"<value><struct><member><name>a</name><value><int>x</int></value></member></struct></value>", Value()},
        {"<value><struct><member><value><i4>1</i4></value></member></struct></value>", Value()},
        {"<value><struct><member><name>a</name></member></struct></value>", Value()},
        {"<value><struct><member><name>a", Value()},
    };
    for (const ReadCase& c : cases) expectRead(c);
}

TEST(ValueReaderTest, NoEndTagIsLogged) {
    test::LogCapture log;
    int pos = 0;
    Value v;
    // Both reads fail for lack of an end tag, and each logs it once under the class that read it.
    EXPECT_FALSE(v.fromXml(String("<value>abc"), pos));
    EXPECT_FALSE(v.fromXml(String("<value><base64>QQ=="), pos));
    EXPECT_TRUE(log.contains("xmlrpc.StringValue"));
    EXPECT_TRUE(log.contains("xmlrpc.Base64Value"));
    EXPECT_EQ(log.count("no end tag"), 2u);
}

TEST(ValueReaderTest, Containers) {
    Value empty;
    (void)empty.asArray();
    Value emptyStruct;
    (void)emptyStruct.asStruct();
    Value ints;
    ints.append(Value(1));
    ints.append(Value("x"));
    Value nested;
    nested.append(ints);
    nested.append(Value(true));
    Value members;
    members.set("a&b", Value(1));
    members.set("c", ints);
    Value repeated;
    repeated.set("a", Value(2));
    // A missing </data> and blanks between elements are accepted, and of two members named "a" the
    // later one's 2 is kept.
    const ReadCase cases[] = {
        {"<value><array><data></data></array></value>", empty},
        {"<value><array><data></array></value>", empty},
        {"<value><array> <data> </data> </array> </value>", empty},
        {"<value><array><data><value><i4>1</i4></value><value>x</value></data></array></value>", ints},
        {"<value><array><data>\n  <value><i4>1</i4></value>\n  <value><string>x</string></value>\n</data></array>"
         "</value>",
         ints},
        {"<value><array><data><value><array><data><value><i4>1</i4></value><value>x</value></data></array></value>"
         "<value><boolean>1</boolean></value></data></array></value>",
         nested},
        {"<value><struct></struct></value>", emptyStruct},
        {"<value><struct><member><name>a&amp;b</name><value><i4>1</i4></value></member><member><name>c</name>"
         "<value><array><data><value><i4>1</i4></value><value>x</value></data></array></value></member></struct>"
         "</value>",
         members},
        {"<value><struct>\n <member>\n  <name>a&amp;b</name>\n  <value><i4>1</i4></value>\n </member>\n <member>"
         "<name>c</name><value><array><data><value><i4>1</i4></value><value>x</value></data></array></value>"
         "</member>\n</struct></value>",
         members},
        // The last of a repeated name wins.
        {"<value><struct><member><name>a</name><value><i4>1</i4></value></member><member><name>a</name><value>"
         "<i4>2</i4></value></member></struct></value>",
         repeated},
    };
    for (const ReadCase& c : cases) expectRead(c);
}

TEST(ValueReaderTest, PositionAfterAValue) {
    const String xml("<value><i4>1</i4></value><value>two</value> rest");
    int pos = 0;
    Value first(xml, pos);
    EXPECT_EQ(first.asInteger(), 1);
    // "<value><i4>1</i4></value>" is 7 + 4 + 1 + 5 + 8 = 25 characters, so pos stops right after
    // the first value.
    EXPECT_EQ(pos, 25);
    Value second(xml, pos);
    EXPECT_EQ(second.asString(), "two");
    EXPECT_EQ(xml.mid(static_cast<uint32_t>(pos)), " rest");
    // A failed read from the middle leaves pos where it was.
    Value third(xml, pos);
    EXPECT_FALSE(third.isValid());
    EXPECT_EQ(xml.mid(static_cast<uint32_t>(pos)), " rest");
}

TEST(ValueReaderTest, AFailedReadLeavesTheValueInvalid) {
    Value v(5);
    int pos = 0;
    EXPECT_FALSE(v.fromXml(String("<value><boolean>2</boolean></value>"), pos));
    EXPECT_FALSE(v.isValid());
    // A failed read leaves the value with the same body as Value::invalid, not just a flag set on
    // the old integer.
    EXPECT_EQ(v.body(), Value::invalid.body());
}

// depth array wrappers around an i4 leaf, so depth 2 gives three levels.
std::string nestedArrays(int depth) {
    std::string xml;
    for (int k = 0; k < depth; ++k) xml += "<value><array><data>";
    xml += "<value><i4>1</i4></value>";
    for (int k = 0; k < depth; ++k) xml += "</data></array></value>";
    return xml;
}

// Like nestedArrays, but each level is a struct with one member named m around a string leaf.
std::string nestedStructs(int depth) {
    std::string xml;
    for (int k = 0; k < depth; ++k) xml += "<value><struct><member><name>m</name>";
    xml += "<value>leaf</value>";
    for (int k = 0; k < depth; ++k) xml += "</member></struct></value>";
    return xml;
}

TEST(ValueReaderTest, NestingIsLimited) {
    // 63 containers around a leaf are 64 levels; one more fails.
    for (auto make : {nestedArrays, nestedStructs}) {
        int pos = 0;
        Value ok;
        EXPECT_TRUE(ok.fromXml(text(make(kMaxNesting - 1)), pos));
        pos = 0;
        Value deep;
        // kMaxNesting containers around the leaf are one level past the limit, so the read fails,
        // the value is invalid and pos stays 0.
        EXPECT_FALSE(deep.fromXml(text(make(kMaxNesting)), pos));
        EXPECT_FALSE(deep.isValid());
        EXPECT_EQ(pos, 0);
    }
    // Very deep input fails without exhausting the stack.
    int pos = 0;
    Value v;
    // 100000 levels must fail by the nesting count rather than recurse that deep.
    EXPECT_FALSE(v.fromXml(text(nestedArrays(100000)), pos));
}

TEST(ValueReaderTest, WrittenTextReadsBack) {
    Value all;
    all.append(Value(-2147483647 - 1));
    all.append(Value(0.1));
    all.append(Value(-1234.5));
    all.append(Value(false));
    // Every escaped character and a two-byte UTF-8 letter must survive the writer and the reader.
    all.append(Value(" <&>'\" \xC3\xA9 "));
    all.append(Value(""));
    all.append(Value(Memory("\0\x01\xFF", 3)));
    DateTime t = dateTime(987, 6, 5, 4, 3, 2);
    t.daylight = -1;
    all.append(Value(t));
    Value s;
    // A member name full of markup checks that names are escaped when written and unescaped when
    // read.
    s.set("<name>", Value(1));
    s.set("x", all.subArray(0));
    all.append(s);
    const String xml = all.toXml();
    int pos = 0;
    Value back(xml, pos);
    ASSERT_TRUE(back.isValid());
    // The read must use the whole written text.
    EXPECT_EQ(static_cast<uint32_t>(pos), xml.length());
    EXPECT_FALSE(back != all) << back.toXml().toStdString();
    EXPECT_TRUE(back[6].asBinary() == Memory("\0\x01\xFF", 3));
}

TEST(ValueReaderTest, FaultXml) {
    // A fault's asString joins code and text as "code: text", after its faultString has been
    // unescaped.
    const String xml = Value(4, String("bad & worse")).toXml();
    int pos = 0;
    Value fault;
    ASSERT_TRUE(fault.fromFaultXml(xml, pos));
    EXPECT_TRUE(fault.isFault());
    EXPECT_EQ(fault.asString(), "4: bad & worse");
    EXPECT_EQ(static_cast<uint32_t>(pos), xml.length());

    // A string code is read through its number.
    pos = 0;
    // The code may come as an untyped string, and "12" is read as the number 12.
    ASSERT_TRUE(fault.fromFaultXml(String("<value><struct><member><name>faultCode</name><value>12</value></member>"
                                          "<member><name>faultString</name><value>t</value></member></struct></value>"),
                                   pos));
    EXPECT_EQ(fault.asString(), "12: t");

    struct Bad {
        const char* xml;
    };
    // A non-struct value, a bare struct tag and a code that does not decode all return false,
    // leave the value invalid and keep pos at 0.
    for (const char* bad : {"<value><i4>1</i4></value>", "<struct>",
                            "<value><struct><member><name>faultCode</name>"
                            "<value><nil/></value></member></struct></value>"}) {
        pos = 0;
        EXPECT_FALSE(fault.fromFaultXml(String(bad), pos)) << bad;
        EXPECT_FALSE(fault.isValid());
        EXPECT_EQ(pos, 0) << bad;
    }
    // Missing members and members without the conversion raise.
    pos = 0;
    // The struct decodes, but a missing member throws EBadItem and an integer faultString throws
    // EBadType, rather than returning false.
    EXPECT_THROW(fault.fromFaultXml(String("<value><struct></struct></value>"), pos), EBadItem);
    EXPECT_EQ(pos, 0);
    EXPECT_THROW(fault.fromFaultXml(String("<value><struct><member><name>faultCode</name><value><i4>1</i4></value>"
                                           "</member><member><name>faultString</name><value><i4>2</i4></value>"
                                           "</member></struct></value>"),
                                    pos),
                 EBadType);
}

}  // namespace
}  // namespace p2ptoolkit::xmlrpc
