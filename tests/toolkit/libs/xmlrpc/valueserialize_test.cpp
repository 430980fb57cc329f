/*
 * Checks that a Value survives its two archive forms and comes back equal. The keyed form is
 * written into a tree of KeyNode nodes by a fake writer and read back by a fake reader. The plain
 * binary form goes to a file in a temporary folder and back. everything() builds one array holding
 * each kind of value plus a struct of false, zero and empty members, and the round trips compare
 * the result against it with operator!=. Further tests pin the keyed node shape and texts, how an
 * unknown kind and too deep nesting are handled, and the byte layout of a plain date.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/base/keyed_fake.h"
#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "tests/support/toolkit/libs/xmlrpc/datetimes.h"
#include "toolkit/libs/base/file.h"
#include "toolkit/libs/xml/xmlparser.h"
#include "toolkit/libs/xmlrpc/value.h"

namespace p2ptoolkit::xmlrpc {
namespace {

using test::FakeKeyReader;
using test::FakeKeyWriter;
using test::KeyNode;

using test::dateTime;

// A value of every kind, with the members that a keyed form once left out.
Value everything() {
    // The tests rely on the order here: index 2 is the double 3.9 and index 11 is the struct of
    // members.
    Value all;
    all.append(Value());
    all.append(Value(-7));
    all.append(Value(3.9));
    all.append(Value(-1.0));
    all.append(Value(0.1));
    all.append(Value(1e300));
    all.append(Value(true));
    all.append(Value("text <&>"));
    DateTime t = dateTime(987, 6, 5, 4, 3, 2);
    // A date read back from its text comes with daylight -1 (see the reader tests in
    // valuexml_test.cpp), so setting it here lets the XML file round trip compare equal.
    t.daylight = -1;
    all.append(Value(t));
    // The three bytes include a zero and a 0xFF byte, so the binary value must keep its given
    // length rather than stop at the first zero.
    all.append(Value(Memory("\0\x01\xFF", 3)));
    // A code and a string make a fault value, which the XML writer shows as a struct of faultCode
    // and faultString.
    all.append(Value(-4, String("fault text")));
    Value members;
    members.set("false", Value(false));
    members.set("zero", Value(0));
    members.set("zeroDouble", Value(0.0));
    members.set("empty", Value(""));
    members.set("nested", Value(Memory()));
    Value inner;
    inner.append(Value(1));
    members.set("array", inner);
    all.append(members);
    return all;
}

// Writes v into a fresh node tree, then reads that same tree into a new default Value, so nothing
// of v can leak into the result except through the keyed nodes.
Value keyedRoundTrip(Value& v) {
    KeyNode root;
    FakeKeyWriter writer(root);
    v.writeKeyed(writer);
    FakeKeyReader reader(root);
    Value back;
    back.readKeyed(reader);
    return back;
}

// Each instance owns its own temporary folder and always uses the one file in it, so read()
// returns whatever the last write() stored there.
class PlainArchive {
public:
    Value roundTrip(Value& v) {
        write(v);
        return read();
    }
    void write(Value& v) {
        File out;
        // ASSERT_* may only be used in a function returning void, so write() stops here if the
        // file cannot be opened, while read(), which returns a Value, uses EXPECT_TRUE.
        ASSERT_TRUE(out.open(String::copy(path()), File::kWrite));
        // The cast picks File's overload that serializes an ISerialize object.
        out.write(static_cast<ISerialize&>(v));
    }
    Value read() {
        File in;
        Value back;
        EXPECT_TRUE(in.open(String::copy(path()), File::kRead));
        in.read(static_cast<ISerialize&>(back));
        return back;
    }
    std::string path() const { return m_dir.file("value.bin"); }

private:
    test::TempDir m_dir;
};

TEST(ValueSerializeTest, KeyedShape) {
    Value v(5);
    KeyNode root;
    FakeKeyWriter writer(root);
    v.writeKeyed(writer);
    // A keyed value is exactly two nodes: "type" with the kind as a number, then "value" holding
    // one child named after the kind.
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[0]->name, "type");
    EXPECT_EQ(root.children[0]->text, "1");
    EXPECT_EQ(root.children[1]->name, "value");
    ASSERT_EQ(root.children[1]->children.size(), 1u);
    EXPECT_EQ(root.children[1]->children[0]->name, "integer");
    EXPECT_EQ(root.children[1]->children[0]->text, "5");
}

TEST(ValueSerializeTest, KeyedTextsOfDoublesAndDates) {
    struct Case {
        Value value;
        const char* child;
        const char* text;
    };
    // A fault's code is written as an unsigned 32-bit number, so -1 shows as 4294967295. Keyed
    // dates use a "datetime" child with the year padded to four digits, as 987 becomes 0987.
    const Case cases[] = {
        {Value(3.9), "double", "3.9"},
        {Value(-1.0), "double", "-1"},
        {Value(dateTime(987, 2, 3, 4, 5, 6)), "datetime", "09870203T04:05:06"},
        {Value(dateTime(2024, 1, 5, 8, 9, 10)), "datetime", "20240105T08:09:10"},
        {Value(-1, String("m")), "code", "4294967295"},
    };
    for (const Case& c : cases) {
        Value v = c.value;
        KeyNode root;
        FakeKeyWriter writer(root);
        v.writeKeyed(writer);
        // children[1] is the "value" node, and its first child carries the kind's name and text.
        const KeyNode& body = *root.children[1];
        ASSERT_FALSE(body.children.empty());
        EXPECT_EQ(body.children[0]->name, c.child);
        EXPECT_EQ(body.children[0]->text, c.text);
    }
}

TEST(ValueSerializeTest, KeyedStructWritesEveryValue) {
    Value s;
    s.set("f", Value(false));
    s.set("z", Value(0));
    KeyNode root;
    FakeKeyWriter writer(root);
    s.writeKeyed(writer);
    const KeyNode& list = *root.children[1]->children[0];  // value / struct
    ASSERT_EQ(list.name, "struct");
    ASSERT_EQ(list.children.size(), 2u);
    // Both members are written even though one is false and the other zero, each as an element
    // with a key node followed by a value node.
    for (const auto& element : list.children) {
        EXPECT_EQ(element->name, "element");
        ASSERT_EQ(element->children.size(), 2u);
        EXPECT_EQ(element->children[0]->name, "key");
        EXPECT_EQ(element->children[1]->name, "value");
    }
}

TEST(ValueSerializeTest, KeyedRoundTrip) {
    Value all = everything();
    Value back = keyedRoundTrip(all);
    // On failure, the XML text of what came back is printed.
    EXPECT_FALSE(back != all) << back.toXml().toStdString();
    // Exact equality on 3.9 checks that the keyed double text keeps every bit, not a rounded form.
    EXPECT_EQ(back[2].asDouble(), 3.9);
    // The false member must come back as a boolean, not as some other kind.
    EXPECT_EQ(back[11]["false"].type(), kBoolean);
}

// Through the keyed XML file format and back.
TEST(ValueSerializeTest, KeyedXmlFileRoundTrip) {
    test::TempDir dir;
    const String path = String::copy(dir.file("value.xml"));
    Value all = everything();
    // Blanks at both ends check that the XML file neither trims nor drops them.
    all.append(Value(" blanks at both ends "));
    xml::Parser::write(path, String("value"), all);
    Value back;
    xml::Parser::read(path, String("value"), back);
    EXPECT_FALSE(back != all) << back.toXml().toStdString();
    const std::string text = test::TempDir::readBytes(dir.file("value.xml"));
    // The date and the double appear in the file as plain element texts.
    EXPECT_NE(text.find("<datetime>09870605T04:03:02</datetime>"), std::string::npos) << text;
    EXPECT_NE(text.find("<double>3.9</double>"), std::string::npos) << text;
}

TEST(ValueSerializeTest, KeyedReadOfAnOldIntegralDouble) {
    KeyNode root;
    // A double stored as an integral text, with no point or exponent, must still read as the
    // double 4294967295.0.
    root.add(String("type"), String("2"));
    root.add(String("value"))->add(String("double"), String("4294967295"));
    FakeKeyReader reader(root);
    Value v;
    v.readKeyed(reader);
    EXPECT_EQ(v.asDouble(), 4294967295.0);
}

TEST(ValueSerializeTest, KeyedReadOfUnknownKindIsInvalid) {
    KeyNode root;
    // Kind 12 is not a known kind, so the read replaces the value 3 with an invalid value.
    root.add(String("type"), String("12"));
    root.add(String("value"));
    FakeKeyReader reader(root);
    Value v(3);
    v.readKeyed(reader);
    EXPECT_FALSE(v.isValid());
}

TEST(ValueSerializeTest, PlainRoundTrip) {
    PlainArchive archive;
    Value all = everything();
    Value back = archive.roundTrip(all);
    EXPECT_FALSE(back != all) << back.toXml().toStdString();
    // -0.0 equals 0.0 under ==, so signbit is checked as well. Denormal and infinity check that
    // the plain form stores the exact bits.
    for (double d :
         {3.9, -1.0, 1e300, -0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity()}) {
        Value v(d);
        Value read = archive.roundTrip(v);
        EXPECT_EQ(read.asDouble(), d);
        EXPECT_EQ(std::signbit(read.asDouble()), std::signbit(d));
    }
    // NaN never compares equal to itself, so only isnan is checked.
    Value nan(std::nan(""));
    EXPECT_TRUE(std::isnan(archive.roundTrip(nan).asDouble()));
}

TEST(ValueSerializeTest, PlainDateTimeIsABlobOfNineNumbers) {
    PlainArchive archive;
    DateTime t = dateTime(2024, 1, 5, 8, 9, 10);
    t.weekday = 5;
    t.yearDay = 4;
    t.daylight = -1;
    Value v(t);
    archive.write(v);
    const std::string bytes = test::TempDir::readBytes(archive.path());
    // Kind, blob size, then 36 bytes in field order, little-endian.
    ASSERT_EQ(bytes.size(), 4u + 4u + 36u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x05\0\0\0\x24\0\0\0", 8));
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x0A\0\0\0", 4));         // second
    EXPECT_EQ(bytes.substr(28, 4), std::string("\xE8\x07\0\0", 4));      // year 2024
    EXPECT_EQ(bytes.substr(40, 4), std::string("\xFF\xFF\xFF\xFF", 4));  // daylight
    EXPECT_EQ(archive.read().asDateTime(), t);

    // A blob shorter than nine numbers raises.
    test::TempDir::writeBytes(archive.path(), std::string("\x05\0\0\0\x04\0\0\0abcd", 12));
    // The EFile clause comes first, so a file error is told apart from the plain Exception that
    // the date code must raise. name() and file() pin its class and source.
    try {
        (void)archive.read();
        FAIL() << "a short date blob was read";
    } catch (const EFile&) {
        FAIL() << "the short blob is a value error, not a file error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.name(), "Exception");
        EXPECT_EQ(e.file(), "datetimevalue.cpp");
    }
}

// levels counts the leaf. For example, levels 3 wraps Value(1) in two arrays, giving [[1]].
Value nestedArrays(int levels) {
    Value v(1);
    for (int k = 1; k < levels; ++k) {
        Value outer;
        outer.append(v);
        v = outer;
    }
    return v;
}

TEST(ValueSerializeTest, NestingIsLimitedInArchives) {
    PlainArchive archive;
    // kMaxNesting levels still round trip, but one more level makes the plain read throw EValue.
    Value ok = nestedArrays(kMaxNesting);
    EXPECT_FALSE(archive.roundTrip(ok) != ok);
    Value deep = nestedArrays(kMaxNesting + 1);
    archive.write(deep);
    EXPECT_THROW((void)archive.read(), EValue);

    // The keyed read logs and leaves the too deep value invalid.
    test::LogCapture log;
    EXPECT_FALSE(keyedRoundTrip(ok) != ok);
    // The capture must stay free of exceptions for a value within the limit, so the later check on
    // "EValue" only sees the too deep read.
    EXPECT_FALSE(log.contains("Exception"));
    Value back = keyedRoundTrip(deep);
    EXPECT_TRUE(log.contains("EValue"));
    // deep has kMaxNesting arrays around its leaf, and kMaxNesting - 1 steps down reach the last
    // of them. It is still an array, so only the element below it, past the limit, is invalid.
    const Value* innermost = &back;
    for (int k = 1; k < kMaxNesting; ++k) innermost = &(*innermost)[0];
    EXPECT_EQ(innermost->type(), kArray);
    EXPECT_FALSE((*innermost)[0].isValid());
}

}  // namespace
}  // namespace p2ptoolkit::xmlrpc
