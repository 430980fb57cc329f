// The keyed reader over a parsed tree: key matching and consumption, value
// rules, entity decoding and the operations it does not support.
#include "toolkit/libs/xml/keyreader.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/entities.h"
#include "toolkit/libs/xml/stringparser.h"

namespace p2ptoolkit::xml {
namespace {

std::unique_ptr<Element> parse(const std::string& text) { return StringParser::parse(String::copy(text)); }

// The reader of the one key `v` of a document holding `text` as its value.
struct ValueDoc {
    std::unique_ptr<Element> root;
    KeyReader reader;
    IKeyReader* value;
    explicit ValueDoc(const std::string& text)
        : root(parse("<r><v>" + text + "</v></r>")), reader(root.get()), value(reader.key("v")) {}
};

// Element names are matched lower-cased, so <Item> counts as "item" while the key "Item" matches
// nothing. Text and comment children are ignored.
TEST(KeyReader, KeysMatchLowerCasedNamesAndAreConsumedInOrder) {
    auto root = parse("<r><Item>1</Item>item<!--item--><item>2</item><other/></r>");
    KeyReader reader(root.get());
    EXPECT_EQ(reader.count("item"), 2u);
    EXPECT_EQ(reader.count(String("Item")), 0u);
    EXPECT_FALSE(reader.has("Item"));
    int v = 0;
    // key takes the first unread match and consumes it, so the count drops by one.
    reader.key("item")->read(v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(reader.count("item"), 1u);
    reader.key(String("item"))->read(v);
    EXPECT_EQ(v, 2);
    EXPECT_FALSE(reader.has(String("item")));
    // Three lookups that fail: a consumed key through both overloads, and an upper-case key that
    // would otherwise name <other>.
    for (auto ask : {std::function<void()>([&] { reader.key("item"); }),
                     std::function<void()>([&] { reader.key(String("item")); }),
                     std::function<void()>([&] { reader.key("Other"); })}) {
        try {
            ask();
            FAIL();
        } catch (const EKeyReader& e) {
            EXPECT_EQ(e.name(), "EKeyReader");
            EXPECT_EQ(e.file(), "keyreader.cpp");
        }
    }
    EXPECT_THROW(reader.key("item"), p2ptoolkit::EKeyReader);  // the toolkit-wide class catches it too
    // Consumption lives in the tree: a second reader sees the children as gone.
    KeyReader second(root.get());
    EXPECT_FALSE(second.has("item"));
    EXPECT_TRUE(second.has("other"));
}

TEST(KeyReader, KeysReadOutOfDocumentOrderStillTakeTheFirstUnreadMatch) {
    auto root = parse("<r><a>1</a>t<b>2</b><!--c--><a>3</a><b>4</b><a>5</a></r>");
    KeyReader reader(root.get());
    std::string order;
    for (const char* name : {"b", "a", "a", "b", "a"}) {
        EXPECT_TRUE(reader.has(name));
        String v;
        reader.key(name)->read(v);
        order += v.toStdString();
        // After reading one b and one a, two of the three a elements are still unread.
        if (order == "21") {
            EXPECT_EQ(reader.count("a"), 2u);
        }
    }
    EXPECT_EQ(order, "21345");
    EXPECT_FALSE(reader.has("a"));
    EXPECT_EQ(reader.count("b"), 0u);
}

TEST(KeyReader, NestedObjectsReadThroughOneChildReaderPerLevel) {
    auto root = parse("<r><peer><host>h1</host><port>80</port></peer><peer><host>h2</host></peer></r>");
    KeyReader reader(root.get());
    String host;
    unsigned short port = 0;
    IKeyReader* peer = reader.key("peer");
    peer->key("host")->read(host);
    peer->key("port")->read(port);
    EXPECT_EQ(host, "h1");
    EXPECT_EQ(port, 80);
    IKeyReader* next = reader.key("peer");
    // The same child reader is pointed at the next <peer>, so an earlier pointer now reads the
    // second element.
    EXPECT_EQ(next, peer);  // re-pointed, not a new reader
    next->key("host")->read(host);
    EXPECT_EQ(host, "h2");
    EXPECT_FALSE(next->has("port"));
}

TEST(KeyReader, TheTextIsTheFirstTextChildWhereverItStands) {
    // Only the first text child counts: "more" and the text inside <b> are ignored.
    ValueDoc nested("<sub/>text<b>x</b>more");
    String s("unchanged");
    nested.value->read(s);
    EXPECT_EQ(s, "text");
    ValueDoc empty("<sub/>");
    // With no text child the string is emptied, replacing what it held before.
    empty.value->read(s);
    EXPECT_TRUE(s.isEmpty());
}

struct BoolCase {
    const char* text;
    bool value;
};

TEST(KeyReader, BooleanRules) {
    // true, yes and 1 in any letter case read as true; false, no and 0 read as false.
    const BoolCase cases[] = {{"true", true},   {"TRUE", true},   {"Yes", true}, {"1", true},
                              {"false", false}, {"False", false}, {"No", false}, {"0", false}};
    for (const BoolCase& c : cases) {
        SCOPED_TRACE(c.text);
        ValueDoc doc(c.text);
        bool b = !c.value;
        doc.value->read(b);
        EXPECT_EQ(b, c.value);
    }
    for (const char* bad : {"On", "2", "", "yess", "01", "t"}) {
        SCOPED_TRACE(bad);
        test::LogCapture logs;
        ValueDoc doc(bad);
        bool b = true;
        // Any other text throws, leaves b unchanged and logs a trace line.
        EXPECT_THROW(doc.value->read(b), EKeyReader);
        EXPECT_TRUE(b);
        EXPECT_TRUE(logs.contains("TRACE xml.KeyReader.read cannot read boolean"));
    }
}

struct NumberCase {
    const char* text;
    int asInt;
    short asShort;
    unsigned asUnsigned;
    unsigned short asUShort;
};

TEST(KeyReader, NumberRules) {
    // Leading digits with an optional sign are read, and text with no digits gives 0. int clamps
    // to INT_MIN or INT_MAX. Narrower targets wrap: 70000 as short is 70000-65536=4464, and -5 is
    // 4294967291 unsigned and 65531 as unsigned short.
    const NumberCase cases[] = {
        {"42", 42, 42, 42u, 42},
        {"12abc", 12, 12, 12u, 12},
        {"abc", 0, 0, 0u, 0},
        {"", 0, 0, 0u, 0},
        {"-5", -5, -5, 4294967291u, 65531},
        {"+7", 7, 7, 7u, 7},
        {"70000", 70000, 4464, 70000u, 4464},
        {"99999999999", INT_MAX, -1, 1215752191u, 59391},
        {"-99999999999", INT_MIN, 0, 3079215105u, 6145},
        {"4294967295", INT_MAX, -1, 4294967295u, 65535},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        int i = 1;
        short s = 1;
        unsigned u = 1;
        unsigned short us = 1;
        ValueDoc(c.text).value->read(i);
        ValueDoc(c.text).value->read(s);
        ValueDoc(c.text).value->read(u);
        ValueDoc(c.text).value->read(us);
        EXPECT_EQ(i, c.asInt);
        EXPECT_EQ(s, c.asShort);
        EXPECT_EQ(u, c.asUnsigned);
        EXPECT_EQ(us, c.asUShort);
    }
}

TEST(KeyReader, CharactersAndBlobs) {
    char c = 1;
    unsigned char uc = 1;
    // char takes the first character of the text rather than a number.
    ValueDoc("xyz").value->read(c);
    EXPECT_EQ(c, 'x');
    // unsigned char is read as a number: "300" wraps to 300-256=44, and "7x" stops at the x.
    for (auto [text, value] : {std::pair<const char*, int>{"200", 200}, {"7x", 7}, {"300", 44}, {"", 0}, {"x", 0}}) {
        ValueDoc(text).value->read(uc);
        EXPECT_EQ(uc, value) << text;
    }
    ValueDoc("").value->read(c);
    EXPECT_EQ(c, 0);
    // Entities are decoded before the first character is taken.
    ValueDoc("&lt;").value->read(c);
    EXPECT_EQ(c, '<');

    Memory blob("old", 3);
    // Line breaks and spaces inside base64 are skipped. Empty text empties the blob, replacing
    // "old".
    ValueDoc("aGVs\r\n bG8=").value->readBlob(blob);
    EXPECT_EQ(blob.toString(), "hello");
    ValueDoc("").value->readBlob(blob);
    EXPECT_TRUE(blob.isEmpty());
}

struct DecodeCase {
    const char* text;
    const char* value;
};

TEST(KeyReader, EntitiesAreDecodedAndAnyOtherAmpersandStays) {
    // The five named entities and decimal or hex references (x or X) are decoded, code points
    // above 127 as UTF-8. Unknown names, missing semicolons, bad digits, surrogates, values past
    // U+10FFFF and overflow stay as written, and "&amp;amp;" is decoded only once.
    const DecodeCase cases[] = {
        {"R&amp;D", "R&D"},
        {"&lt;a&gt; &quot;q&quot; &apos;s&apos;", "<a> \"q\" 's'"},
        {"&#65;&#x42;&#X43;&#32;", "ABC "},
        {"&#233; &#x20AC; &#x1F600;", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"&#32;padded&#32;", " padded "},
        // Written before values were escaped: read back as they always were.
        {"R&D", "R&D"},
        {"a & b", "a & b"},
        {"&nbsp;&copy;", "&nbsp;&copy;"},
        {"&", "&"},
        {"&amp", "&amp"},
        {"&#;&#x;&#12a;", "&#;&#x;&#12a;"},
        {"&#xD800;&#x110000;&#99999999999;", "&#xD800;&#x110000;&#99999999999;"},
        {"&amp;amp;", "&amp;"},
        // Cut short by the end of the text.
        {"a&lt", "a&lt"},
        {"&#", "&#"},
        {"x&a&q&g&l", "x&a&q&g&l"},
        {"&lt;&", "<&"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.text);
        String s;
        ValueDoc(c.text).value->read(s);
        EXPECT_EQ(s.toStdString(), c.value);
    }
}

TEST(KeyReader, Attributes) {
    auto root = parse("<r><k Id=\"7\" note='R&amp;D &quot;x&quot;' bare/></r>");
    KeyReader reader(root.get());
    IKeyReader* k = reader.key("k");
    // Attribute names, unlike element keys, are case-sensitive. An attribute with no value still
    // counts as present.
    EXPECT_TRUE(k->hasAttribute("Id"));
    EXPECT_FALSE(k->hasAttribute("id"));
    EXPECT_TRUE(k->hasAttribute("bare"));
    EXPECT_EQ(k->attributeValue("Id"), "7");
    EXPECT_EQ(k->attributeValue("note"), "R&D \"x\"");
    // Attribute values are entity-decoded, and a missing attribute gives an empty string.
    EXPECT_TRUE(k->attributeValue("missing").isEmpty());
}

TEST(KeyReader, PositionalOperationsAreNotSupported) {
    ValueDoc doc("x");
    char buffer[4];
    Memory m;
    // The key reader offers no byte-stream operations, and each of them throws EKeyReader.
    EXPECT_THROW(doc.value->read(static_cast<void*>(buffer), 4), EKeyReader);
    EXPECT_THROW(doc.value->read(m, 4), EKeyReader);
    EXPECT_THROW(doc.value->remaining(), EKeyReader);
    EXPECT_THROW(doc.value->tell(), EKeyReader);
    EXPECT_THROW(doc.value->seek(0), EKeyReader);
}

TEST(Entities, EscapingThenDecodingGivesTheValueBack) {
    // Both text and attribute escaping must round-trip, including NUL bytes and strings that
    // already look like entities.
    const std::string values[] = {"",      "plain", "R&D",  "<>&\"'",  " \t\r\n", std::string("\0x\0", 3),
                                  "&amp;", "&#32;", "a  b", "\xC3\xA9"};
    for (const std::string& v : values) {
        for (bool attribute : {false, true}) {
            String value = String::copy(v);
            EXPECT_EQ(decodeValue(escapeValue(value, attribute)).toStdString(), v);
        }
    }
}

}  // namespace
}  // namespace p2ptoolkit::xml
