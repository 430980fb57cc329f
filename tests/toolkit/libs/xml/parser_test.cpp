// The forgiving parser: tree shapes, attribute quoting, namespaces, offsets,
// the error table and the limits on nesting and on what the log shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "tests/toolkit/libs/xml/tree_shape.h"
#include "toolkit/libs/base/file.h"
#include "toolkit/libs/xml/stringparser.h"

namespace p2ptoolkit::xml {
namespace {

using test::LogCapture;
using test::shape;

std::unique_ptr<Element> parse(const std::string& text) { return StringParser::parse(String::copy(text)); }

struct ShapeCase {
    const char* xml;
    const char* shape;
};

TEST(StringParser, TreeShapes) {
    LogCapture quiet;
    const ShapeCase cases[] = {
        // Declarations and comments before the root are skipped, whatever follows it is ignored.
        {"<?xml version='1.0'?>\n<!-- c -->\n<Root><A>x</A></root>trailing<b/>", "root(a('x'))"},
        {"<a>  <b/> \r\n </a>", "a(b)"},
        {"<a> x </a>", "a('x')"},
        {"<a>x</a>", "a('x')"},
        {"<a>x<b/>y<c></c>z</a>", "a('x',b,'y',c,'z')"},
        // Text before a comment or a declaration is kept.
        {"<a>x<!-- c -->y</a>", "a('x',#c,'y')"},
        {"<url>https://gw<!-- c --></url>", "url('https://gw',#c)"},
        {"<a>t<?xml v?>u</a>", "a('t','u')"},
        {"<a><!--c-- ></a>", "a(#c)"},
        // A closing tag closes the current element whatever its name.
        {"<a><b></c><d/></a>", "a(b,d)"},
        {"<A><B>x</B></A>", "a(b('x'))"},
        // Entities in texts are left to the reader.
        {"<a>R&amp;D &lt;</a>", "a('R&amp;D &lt;')"},
        // An unclosed element ends with the text.
        {"<a>unclosed  ", "a('unclosed')"},
        {"<a><b>x", "a(b('x'))"},
        {"<!DOCTYPE html><html><body/></html>", "!doctype[html](html(body))"},
        // A ">" inside a quoted value does not end the tag.
        {"<a href=\"x>y\">t</a>", "a[href=\"x>y\"]('t')"},
        {"<a q='1>2' r=\"3\">t</a>", "a[q='1>2' r=\"3\"]('t')"},
        // Attribute forms.
        {"<a b = 'v' c=d e>", "a[b='v' c=d e]"},
        {"<a >", "a[]"},
        {"<a b=c/>after", "a[b=c/]"},
        {"<a b=\"1\"/>", "a[b=\"1\"]"},
        {"<a\nb\n=\n\"1\"\n>", "a[b=\"1\"]"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.xml);
        auto root = parse(c.xml);
        EXPECT_EQ(shape(root.get()), c.shape);
    }
}

TEST(StringParser, AnEmptyAttributeNameComesFromABlankBeforeTheEndOfTheTag) {
    auto root = parse("<a >");
    ASSERT_EQ(root->attributeCount(), 1u);
    EXPECT_TRUE(root->firstAttribute()->name().isEmpty());
    EXPECT_FALSE(root->firstAttribute()->hasValue());
}

struct ValueCase {
    const char* xml;
    const char* text;
    int32_t style;
};

TEST(AttributeValue, QuotingStylesAndTheTwoDecodedEntities) {
    const ValueCase cases[] = {
        {"<a v='x y'/>", "x y", AttributeValue::kSingleQuotes},
        {"<a v=\"x y\"/>", "x y", AttributeValue::kDoubleQuotes},
        {"<a v=xy>", "xy", AttributeValue::kNoQuotes},
        {"<a v=' padded '/>", "padded", AttributeValue::kSingleQuotes},
        {"<a v='a&quot;b'/>", "a\"b", AttributeValue::kSingleQuotes},
        {"<a v=\"O&#39;Neil\"/>", "O'Neil", AttributeValue::kDoubleQuotes},
        {"<a v=\"R&amp;D &lt;\"/>", "R&amp;D &lt;", AttributeValue::kDoubleQuotes},
        {"<a v=\"it's\"/>", "it's", AttributeValue::kDoubleQuotes},
        {"<a v='say \"hi\"'/>", "say \"hi\"", AttributeValue::kSingleQuotes},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.xml);
        auto root = parse(c.xml);
        Attribute* v = root->findAttribute("v");
        ASSERT_NE(v, nullptr);
        EXPECT_TRUE(v->hasValue());
        EXPECT_EQ(v->value().toStdString(), c.text);
        EXPECT_EQ(v->attributeValue().quoteStyle(), c.style);
    }
}

TEST(AttributeValue, ParseReportsWhereTheNextAttributeMayStart) {
    String text("k='v'  next=1");
    AttributeValue value;
    EXPECT_EQ(value.parse(text, 2), 5u);
    EXPECT_EQ(value.position(), 2u);
    AttributeValue unquoted;
    EXPECT_EQ(unquoted.parse(String("k=v"), 2), String::npos);
    EXPECT_EQ(unquoted.text(), "v");
    Attribute attribute;
    EXPECT_EQ(attribute.parse(text, 0), 7u);
    EXPECT_EQ(attribute.name(), "k");
}

TEST(StringParser, NamespaceDeclarations) {
    LogCapture logs;
    auto twice = parse("<a xmlns=\" urn:one \" xmlns=\"urn:two\"/>");
    EXPECT_EQ(shape(twice.get()), "a[xmlns=\"urn:one\"]");
    EXPECT_TRUE(logs.contains("Element.parse redefinition of xmlns attribute"));

    auto qualified = parse("<X:Root xmlns:x=\"urn:x\" x:Key=\"v\"><child/></X:Root>");
    EXPECT_EQ(shape(qualified.get()), "root[x:Key=\"v\" xmlns=\"urn:x\" xmlns:x=\"urn:x\"](child[xmlns=\"urn:x\"])");
    String uri;
    EXPECT_TRUE(qualified->namespaces().lookup(String("x"), uri));
    EXPECT_EQ(uri, "urn:x");
    auto* child = static_cast<Element*>(qualified->firstChild());
    EXPECT_TRUE(child->namespaces().lookup(String("x"), uri));

    // Without an "xmlns" attribute the children inherit nothing.
    auto plain = parse("<a xmlns:p=\"urn:p\"><b/></a>");
    EXPECT_EQ(static_cast<Element*>(plain->firstChild())->namespaces().size(), 0u);

    auto undefined = parse("<p:a q:k=\"v\"/>");
    EXPECT_EQ(shape(undefined.get()), "p:a[q:k=\"v\"]");
    EXPECT_TRUE(logs.contains("Element.parse non-defined qualified name for element"));
    EXPECT_TRUE(logs.contains("Element.parse non-defined qualified name for attribute : q"));
}

TEST(StringParser, Offsets) {
    String text("  <r>\n <a>x</a>\n <b/></r>");
    auto root = StringParser::parse(text);
    EXPECT_EQ(root->startOffset(), 2u);
    EXPECT_EQ(root->endOffset(), text.length());
    auto* a = static_cast<Element*>(root->firstChild());
    EXPECT_EQ(a->startOffset(), 5u);  // where the scan for it began, after "<r>"
    EXPECT_EQ(a->endOffset(), 15u);
    EXPECT_EQ(a->textPosition(), 10u);
    auto* b = static_cast<Element*>(a->next());
    EXPECT_EQ(b->startOffset(), 15u);
    EXPECT_EQ(b->endOffset(), 21u);
}

TEST(StringParser, TheTreeOwnsItsTextAfterTheSourceIsGone) {
    std::unique_ptr<Element> root;
    {
        std::string buffer = "<a k='v'>text</a>";
        root = StringParser::parse(String(buffer.data(), static_cast<uint32_t>(buffer.size())));
        buffer.assign(buffer.size(), '#');
    }
    EXPECT_EQ(shape(root.get()), "a[k='v']('text')");
}

// The tree's texts are views of the document: every text it hands out must
// still hold its bytes when the tree and the source are both gone.
TEST(StringParser, TextsTakenFromTheTreeOutliveItAndTheSource) {
    std::vector<String> taken;
    {
        String source = String::copy("<a k='v' b=\"w&quot;\" bare><!-- note --><c>text</c><D>x</D>tail</a>");
        std::unique_ptr<Element> root = StringParser::parse(source);
        source = String();
        const Element* c = static_cast<const Element*>(root->firstChild()->next());
        const Element* d = static_cast<const Element*>(c->next());
        const Attribute* k = root->firstAttribute();
        const Attribute* b = k->next();
        taken = {root->name(),
                 k->name(),
                 k->value(),
                 k->attributeValue().text(),
                 b->value(),
                 b->next()->name(),
                 root->firstChild()->text(),
                 c->name(),
                 c->firstChild()->text(),
                 static_cast<const Text*>(c->firstChild())->content(),
                 d->name(),
                 root->lastChild()->text(),
                 root->toXml(String())};
    }
    const char* expected[] = {
        "a",
        "k",
        "v",
        "v",
        "w\"",
        "bare",
        "note",
        "c",
        "text",
        "text",
        "d",
        "tail",
        "<a k='v' b=\"w&quot;\" bare>\n\t<!--\n\tnote\n\t-->\n\t<c>text</c>\n\t<d>x</d>tail\n</a>"};
    ASSERT_EQ(taken.size(), std::size(expected));
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i].toStdString(), expected[i]) << i;
}

// A parsed tree given texts and nodes of its own afterwards releases them
// with the tree.
TEST(StringParser, WhatATreeIsGivenAfterTheParseIsReleasedWithIt) {
    const std::function<void(Element&, const String&)> changes[] = {
        [](Element& root, const String& s) { root.setName(s); },
        [](Element& root, const String& s) { static_cast<Element*>(root.firstChild())->setName(s); },
        [](Element& root, const String& s) { root.firstAttribute()->setName(s); },
        [](Element& root, const String& s) { root.firstAttribute()->setValue(s); },
        [](Element& root, const String& s) { root.firstAttribute()->attributeValue().setText(s); },
        [](Element& root, const String& s) {
            static_cast<Text*>(static_cast<Element*>(root.firstChild())->firstChild())->setContent(s);
        },
        [](Element& root, const String& s) { root.appendChild(new Text(s)); },
        [](Element& root, const String& s) { root.appendAttribute(new Attribute(s, s)); },
        [](Element& root, const String& s) { root.setNamespace(s); },
        [](Element& root, const String& s) {
            std::unique_ptr<Element> other = StringParser::parse(String::copy("<o>t</o>"));
            other->setName(s);
            root.appendChild(other.release());
        },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        String given = String::copy("given");
        {
            std::unique_ptr<Element> root = StringParser::parse(String::copy("<a k='v'><b>text</b></a>"));
            changes[i](*root, given);
        }
        EXPECT_EQ(given.block()->refCount(), 1);
    }
}

struct ErrorCase {
    const char* xml;
    const char* name;
    const char* file;
};

TEST(StringParser, ErrorTable) {
    LogCapture quiet;
    const ErrorCase cases[] = {
        {"", "EXmlStringParser", "stringparser.cpp"},
        {"no tag at all", "EXmlStringParser", "stringparser.cpp"},
        {"<?xml version='1.0'", "EXmlStringParser", "stringparser.cpp"},
        {"<!-- only a comment -->", "EXmlStringParser", "stringparser.cpp"},
        {"<root", "EXmlStringParser", "stringparser.cpp"},
        {"<!-- unterminated", "EXmlComment", "comment.cpp"},
        {"<a><!-- unterminated </a>", "EXmlComment", "comment.cpp"},
        {"<a b='1'", "EXmlElement", "element.cpp"},
        {"<a><b c", "EXmlElement", "element.cpp"},
        {"<a><?xml oops</a>", "EXmlElement", "element.cpp"},
        {"<a>text<b", "EXmlElement", "element.cpp"},
        {"<a b='x>", "EXmlAttribute", "attribute.cpp"},
        {"<a b=\"x>text</a>", "EXmlAttribute", "attribute.cpp"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.xml);
        try {
            parse(c.xml);
            ADD_FAILURE() << "no exception";
        } catch (const XmlException& e) {
            EXPECT_EQ(e.name(), c.name);
            EXPECT_EQ(e.file(), c.file);
        }
    }
}

TEST(StringParser, ErrorsAreLoggedAsThePiecesReportThem) {
    LogCapture logs;
    EXPECT_THROW(parse("<a b='x>"), EXmlAttribute);
    EXPECT_TRUE(logs.contains("ERROR xml.AttributeValue.parse Problem with element: 'x>"));
    EXPECT_TRUE(logs.contains("TRACE Exception.catch EXmlAttributeValue:attributevalue.cpp:"));
    EXPECT_THROW(parse("<a b='1'"), EXmlElement);
    EXPECT_TRUE(logs.contains("xml.Element.parse cannot parse attributes"));
    EXPECT_THROW(parse("<a>text<b"), EXmlElement);
    EXPECT_TRUE(logs.contains("ERROR xml.element.parse bad xml file format: b"));
    EXPECT_THROW(parse("<a><!-- x"), EXmlComment);
    EXPECT_TRUE(logs.contains("xml.Comment.parse bad xml file format:  x"));
    parse("<a><b>tail");
    EXPECT_TRUE(logs.contains("xml.Element.fromXml no tag found: tail"));
    EXPECT_EQ(logs.count("no tag found: "), 2u);  // the enclosing element ends too
}

TEST(Attribute, AnEqualsSignFollowedOnlyByBlanksIsAnError) {
    LogCapture logs;
    Attribute attribute;
    EXPECT_THROW(attribute.parse(String("b=   "), 0), EXmlAttribute);
    EXPECT_TRUE(logs.contains("ERROR Attribute.parse invalid attribute value (missing value with =)"));
}

TEST(StringParser, LogLinesShowOnlyTheStartOfTheRest) {
    LogCapture logs;
    std::string secret(500, 's');
    parse("<settings><password>" + secret);
    EXPECT_THROW(parse("<a><?xml " + secret), EXmlElement);
    EXPECT_THROW(parse("<a><!--" + secret), EXmlComment);
    EXPECT_THROW(parse("<a v='" + secret + ">"), EXmlAttribute);
    ASSERT_FALSE(logs.lines().empty());
    for (const std::string& line : logs.lines()) {
        EXPECT_EQ(line.find(std::string(65, 's')), std::string::npos) << line;
        EXPECT_LT(line.size(), 200u) << line;
    }
}

std::string nested(int levels, const std::string& inner = "x") {
    std::string text;
    for (int k = 0; k < levels; ++k) text += "<e>";
    text += inner;
    for (int k = 0; k < levels; ++k) text += "</e>";
    return text;
}

TEST(StringParser, NestingIsCappedAt256Levels) {
    LogCapture logs;
    EXPECT_NO_THROW(parse(nested(kMaxDepth)));
    try {
        parse(nested(kMaxDepth + 1));
        FAIL();
    } catch (const EXmlElement& e) {
        EXPECT_EQ(e.file(), "element.cpp");
    }
    std::string deep;
    for (int k = 0; k < 100000; ++k) deep += "<a>";
    EXPECT_THROW(parse(deep), EXmlElement);     // nothing else overflows first
    EXPECT_NO_THROW(parse(nested(kMaxDepth)));  // the count went back down
}

TEST(StringParser, AFlatDocumentOfAHundredThousandElements) {
    std::string text = "<r>";
    for (int k = 0; k < 100000; ++k) text += "<e a='1'>v</e>";
    text += "</r>";
    auto root = parse(text);
    EXPECT_EQ(root->childCount(), 100000u);
    EXPECT_EQ(root->countChildren("e"), 100000u);
}

TEST(StringParser, ParseFileReadsTheWholeFile) {
    test::TempDir dir;
    test::TempDir::writeBytes(dir.file("doc.xml"), "<?xml version=\"1.0\"?>\r\n<doc>\r\n <k>v</k>\r\n</doc>");
    auto root = StringParser::parseFile(String::copy(dir.file("doc.xml")));
    EXPECT_EQ(shape(root.get()), "doc(k('v'))");
    LogCapture quiet;
    EXPECT_THROW(StringParser::parseFile(String::copy(dir.file("missing.xml"))), EFile);
}

}  // namespace
}  // namespace p2ptoolkit::xml
