// The document model: the node factory, printing, finders, binary forms and
// the deletion of large trees.
#include "toolkit/libs/xml/node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/toolkit/libs/base/keyed_fake.h"
#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/support/toolkit/libs/base/temp_dir.h"
#include "tests/toolkit/libs/xml/tree_shape.h"
#include "toolkit/libs/base/file.h"
#include "toolkit/libs/xml/attribute.h"
#include "toolkit/libs/xml/comment.h"
#include "toolkit/libs/xml/element.h"
#include "toolkit/libs/xml/text.h"

namespace p2ptoolkit::xml {
namespace {

using test::LogCapture;
using test::TempDir;

TEST(NodeFactory, CreatesTheThreeRegisteredTypesAndNothingElse) {
    LogCapture logs;
    for (int type : {Node::kElement, Node::kText, Node::kComment}) {
        std::unique_ptr<Node> node(Node::create(type));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->type(), type);
        EXPECT_FALSE(node->isConsumed());
    }
    EXPECT_EQ(Node::create(3), nullptr);
    EXPECT_TRUE(logs.contains("xml.Node.create cannot create for type: 3"));
    for (int type : {12, -1}) {
        try {
            Node::Factory::slot(type);
            FAIL() << type;
        } catch (const XmlException& e) {
            EXPECT_EQ(e.name(), "XmlException");
            EXPECT_EQ(e.file(), "node.cpp");
        }
        EXPECT_TRUE(logs.contains(std::to_string(type) + ": invalid xml type"));
    }
}

TEST(NodeFactory, AnAddedCreatorFillsAnEmptySlot) {
    Node::Factory::add(3, &Comment::create);
    std::unique_ptr<Node> node(Node::create(3));
    Node::Factory::add(3, nullptr);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->type(), Node::kComment);
}

TEST(Node, KeyedFormsAreNotSupported) {
    Element e("a");
    Text t("x");
    Comment c("c");
    Attribute a(String("n"), String("v"));
    test::KeyNode tree;
    test::FakeKeyReader reader(tree);
    test::FakeKeyWriter writer(tree);
    struct Case {
        ISerialize* object;
        const char* file;
    } cases[] = {{&e, "element.cpp"}, {&t, "text.cpp"}, {&c, "comment.cpp"}, {&a, "attribute.cpp"}};
    for (const Case& k : cases) {
        try {
            k.object->readKeyed(reader);
            FAIL();
        } catch (const ENotImplemented& x) {
            EXPECT_EQ(x.file(), k.file);
        }
        try {
            k.object->writeKeyed(writer);
            FAIL();
        } catch (const ENotImplemented& x) {
            EXPECT_EQ(x.file(), k.file);
        }
    }
}

// ---- printing ----

Element* withChildren(Element* e, std::initializer_list<Node*> children) {
    for (Node* c : children) e->appendChild(c);
    return e;
}

TEST(ElementToXml, TextsInlineOtherChildrenOnTheirOwnLines) {
    std::unique_ptr<Element> a(withChildren(new Element("a"), {new Text("x"), new Element("b")}));
    EXPECT_EQ(a->toXml(String()).toStdString(), "<a>x\n\t<b/>\n</a>");

    std::unique_ptr<Element> nested(
        withChildren(new Element("r"), {withChildren(new Element("s"), {new Comment("note"), new Text("t")})}));
    EXPECT_EQ(nested->toXml(String(" ")).toStdString(),
              " <r>\n \t<s>\n \t\t<!--\n \t\tnote\n \t\t-->t\n \t</s>\n </r>");
    EXPECT_EQ(Element("e").toXml(String()).toStdString(), "<e/>");
}

TEST(ElementToXml, AttributeForms) {
    struct Case {
        Attribute* attribute;
        const char* xml;
    } cases[] = {
        {new Attribute(String("n"), String("")), "n=\"\""},
        {new Attribute(String("n"), String("O'Neil"), AttributeValue::kSingleQuotes), "n='O&#39;Neil'"},
        {new Attribute(String("n"), String("say \"hi\""), AttributeValue::kDoubleQuotes), "n=\"say &quot;hi&quot;\""},
        {new Attribute(String("n"), String("a'b\"c"), AttributeValue::kNoQuotes), "n=a&#39;b&quot;c"},
        {new Attribute(String("n"), String(""), AttributeValue::kNoQuotes), "n="},
        {new Attribute(String("xmlns"), String("")), ""},
        {new Attribute(), ""},
    };
    for (const Case& c : cases) {
        Element e("a");
        EXPECT_EQ(c.attribute->toXml().toStdString(), c.xml);
        e.appendAttribute(c.attribute);
        EXPECT_EQ(e.toXml(String()).toStdString(), std::string("<a ") + c.xml + "/>");
    }
    Attribute bare;
    bare.setName(String("checked"));
    EXPECT_EQ(bare.toXml().toStdString(), "checked");
}

TEST(CommentToXml, PlainAndScriptForms) {
    Comment c("hello");
    EXPECT_EQ(c.toXml(String("  ")).toStdString(), "  <!--\n  hello\n  -->");
    EXPECT_EQ(c.toScriptXml().toStdString(), "<!--\r\nhello\r\n// -->");
    EXPECT_TRUE(Comment().toXml(String("  ")).isEmpty());
    EXPECT_TRUE(Comment().toScriptXml().isEmpty());
}

// ---- finders ----

TEST(ElementFinders, MatchLowerCasedNamesOfUnconsumedElementChildren) {
    Element root("r");
    auto* first = new Element("Item");
    root.appendChild(first);
    root.appendChild(new Text("item"));
    root.appendChild(new Element("item"));
    root.appendChild(new Comment("item"));
    EXPECT_EQ(root.countChildren("item"), 2u);
    EXPECT_EQ(root.countChildren(String("item")), 2u);
    EXPECT_EQ(root.countChildren("Item"), 0u);
    EXPECT_TRUE(root.hasChild("item"));
    EXPECT_FALSE(root.hasChild("Item"));
    first->setConsumed(true);
    EXPECT_EQ(root.countChildren("item"), 1u);
    root.lastChild()->prev()->setConsumed(true);
    EXPECT_EQ(root.countChildren("item"), 0u);
    EXPECT_FALSE(root.hasChild(String("item")));
    EXPECT_EQ(root.childCount(), 4u);
}

TEST(ElementFinders, AttributesByExactNameAndTheNamespaceAttribute) {
    Element e("a");
    e.appendAttribute(new Attribute(String("Key"), String("1")));
    EXPECT_NE(e.findAttribute("Key"), nullptr);
    EXPECT_EQ(e.findAttribute("key"), nullptr);
    e.setNamespace(String("  urn:one "));
    e.setNamespace(String("urn:two"));
    ASSERT_EQ(e.attributeCount(), 2u);
    EXPECT_EQ(e.lastAttribute()->name(), "xmlns");
    EXPECT_EQ(e.lastAttribute()->value(), "urn:two");
    e.setNamespace(String(" urn:three "));
    EXPECT_EQ(e.findAttribute("xmlns")->value(), "urn:three");
}

// Walking back from the last child or attribute visits every one in reverse
// and ends with null, for one link and for several.
TEST(ElementChains, PrevLeadsBackToTheFirstAndStops) {
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        Element e("e");
        EXPECT_EQ(e.lastChild(), nullptr);
        EXPECT_EQ(e.lastAttribute(), nullptr);
        std::vector<Node*> children;
        std::vector<Attribute*> attributes;
        for (int k = 0; k < n; ++k) {
            children.push_back(new Text(String::fromInt(k)));
            e.appendChild(children.back());
            attributes.push_back(new Attribute(String::fromInt(k), String()));
            e.appendAttribute(attributes.back());
        }
        std::vector<Node*> backwards;
        for (Node* c = e.lastChild(); c; c = c->prev()) backwards.push_back(c);
        EXPECT_EQ(std::vector<Node*>(children.rbegin(), children.rend()), backwards);
        std::vector<Attribute*> attributesBackwards;
        for (Attribute* a = e.lastAttribute(); a; a = a->prev()) attributesBackwards.push_back(a);
        EXPECT_EQ(std::vector<Attribute*>(attributes.rbegin(), attributes.rend()), attributesBackwards);
        EXPECT_EQ(children.back()->next(), nullptr);
    }
}

TEST(ElementFinders, TextPositionComesFromALeadingTextChild) {
    Element e("a");
    EXPECT_EQ(e.textPosition(), String::npos);
    e.appendChild(new Text("x", 7));
    EXPECT_EQ(e.textPosition(), 7u);
    Element f("b");
    f.appendChild(new Element("c"));
    f.appendChild(new Text("x", 9));
    EXPECT_EQ(f.textPosition(), String::npos);
}

// ---- deletion ----

TEST(ElementDeletion, AFlatDocumentOfAHundredThousandElementsIsDeletedWithoutRecursion) {
    auto* root = new Element("r");
    for (int k = 0; k < 100000; ++k) {
        auto* e = new Element("e");
        e->appendAttribute(new Attribute(String("a"), String("1")));
        e->appendAttribute(new Attribute(String("b"), String("2")));
        e->appendChild(new Text("t"));
        root->appendChild(e);
    }
    EXPECT_EQ(root->childCount(), 100000u);
    delete root;  // ASan reports any leak; a recursive chain would overflow the stack
}

TEST(ElementDeletion, ADeepTreeBuiltInCodeIsDeletedWithoutRecursion) {
    auto* root = new Element("r");
    Element* at = root;
    for (int k = 0; k < 200000; ++k) {
        auto* e = new Element("d");
        at->appendChild(new Text("x"));
        at->appendChild(e);
        at = e;
    }
    delete root;
}

// ---- binary forms ----

class ElementBinary : public ::testing::Test {
protected:
    std::string writeBytes(Element& e) {
        File file;
        EXPECT_TRUE(file.open(String::copy(dir.file("tree.bin")), File::kWrite));
        e.write(file);
        file.close();
        return TempDir::readBytes(dir.file("tree.bin"));
    }
    std::unique_ptr<Element> readBytes(const std::string& bytes) {
        TempDir::writeBytes(dir.file("in.bin"), bytes);
        File file;
        EXPECT_TRUE(file.open(String::copy(dir.file("in.bin")), File::kRead));
        auto e = std::make_unique<Element>();
        e->read(file);
        return e;
    }
    static std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
    static std::string str(const std::string& s) { return u32(static_cast<uint32_t>(s.size())) + s; }

    TempDir dir;
};

TEST_F(ElementBinary, RoundTripKeepsNamesAttributesAndChildren) {
    Element root("root");
    root.appendAttribute(new Attribute(String("k"), String("v"), AttributeValue::kSingleQuotes));
    root.appendChild(new Text("hello"));
    root.appendChild(new Comment("note"));
    auto* child = new Element("child");
    child->appendAttribute(new Attribute(String("n"), String("  spaced  ")));
    root.appendChild(child);
    std::string bytes = writeBytes(root);
    EXPECT_EQ(bytes.substr(0, 8 + 4), str("root") + u32(1));

    auto back = readBytes(bytes);
    // The quote style is not stored; values come back trimmed.
    EXPECT_EQ(test::shape(back.get()), "root[k=\"v\"]('hello',#note,child[n=\"spaced\"])");
    EXPECT_EQ(back->toXml(String()).toStdString(),
              "<root k=\"v\">hello\n\t<!--\n\tnote\n\t-->\n\t<child n=\"spaced\"/>\n</root>");
}

TEST_F(ElementBinary, ABareAttributeStaysBare) {
    Element root("input");
    auto* bare = new Attribute;
    bare->setName(String("checked"));
    root.appendAttribute(bare);
    auto back = readBytes(writeBytes(root));
    EXPECT_FALSE(back->firstAttribute()->hasValue());
    EXPECT_EQ(back->toXml(String()).toStdString(), "<input checked/>");
}

TEST_F(ElementBinary, UnknownTypeCodesFail) {
    LogCapture logs;
    std::string bytes = str("a") + u32(0) + u32(2) + u32(2) + str("t") + u32(3);
    try {
        readBytes(bytes);
        FAIL();
    } catch (const EXmlElement& e) {
        EXPECT_EQ(e.file(), "element.cpp");
    }
    EXPECT_TRUE(logs.contains("xml.Element.write cannot create node"));
    EXPECT_THROW(readBytes(str("a") + u32(0) + u32(1) + u32(12)), XmlException);
}

TEST_F(ElementBinary, NestingIsCappedWhenReadingAndWriting) {
    LogCapture quiet;
    auto nested = [](int levels) {
        std::string bytes;
        for (int k = 0; k < levels; ++k)
            bytes += str("e") + u32(0) + u32(k + 1 < levels ? 1 : 0) + (k + 1 < levels ? u32(0) : "");
        return bytes;
    };
    EXPECT_NO_THROW(readBytes(nested(kMaxDepth)));
    EXPECT_THROW(readBytes(nested(kMaxDepth + 1)), EXmlElement);

    Element root("r");
    Element* at = &root;
    for (int k = 0; k < kMaxDepth; ++k) {
        auto* e = new Element("d");
        at->appendChild(e);
        at = e;
    }
    EXPECT_THROW(writeBytes(root), EXmlElement);
    EXPECT_THROW(root.toXml(String()), EXmlElement);
    EXPECT_NO_THROW(static_cast<Element*>(root.firstChild())->toXml(String()));
}

}  // namespace
}  // namespace p2ptoolkit::xml
