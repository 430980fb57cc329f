// The keyed writer: the exact bytes of the file format, value forms,
// escaping, buffering, and failures of the output.
#include "toolkit/libs/xml/writerkeywriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "tests/toolkit/libs/xml/xml_helpers.h"
#include "toolkit/libs/base/list.h"

namespace p2ptoolkit::xml {
namespace {

using test::MemoryOutput;

// An object whose keyed form is the given function.
struct Object : ISerialize {
    std::function<void(IKeyWriter&)> body;
    explicit Object(std::function<void(IKeyWriter&)> b) : body(std::move(b)) {}
    void writeKeyed(IKeyWriter& w) override { body(w); }
    void readKeyed(IKeyReader&) override {}
    void write(IWriter&) override {}
    void read(IReader&) override {}
};

// The text of `object` written under the root key, as a document save does.
std::string document(const char* rootKey, ISerialize& object) {
    MemoryOutput out;
    {
        WriterKeyWriter root(&out, String());
        root.key(rootKey)->write(object);
        root.close();
    }
    return out.bytes;
}

std::string document(const char* rootKey, std::function<void(IKeyWriter&)> body) {
    Object object(std::move(body));
    return document(rootKey, object);
}

// The text of a root key whose value `body` writes directly.
std::string leaf(const std::function<void(IKeyWriter&)>& body) {
    MemoryOutput out;
    {
        WriterKeyWriter root(&out, String());
        body(*root.key("v"));
        root.close();
    }
    return out.bytes;
}

TEST(WriterKeyWriter, TheFileFormatExample) {
    Object peer([](IKeyWriter& w) { w.key("host")->write(String("h1")); });
    List<String> items(String("element"), {String("x"), String("y")});
    std::string text = document("settings", [&](IKeyWriter& w) {
        w.key("name")->write(String("abc"));
        w.key("count")->write(42);
        w.key("enabled")->write(true);
        w.key("items")->write(items);
        w.key("peer")->write(peer);
    });
    EXPECT_EQ(text,
              "<settings>\r\n"
              " <name>abc</name>\r\n"
              " <count>42</count>\r\n"
              " <enabled>true</enabled>\r\n"
              " <items>\r\n"
              "  <element>x</element>\r\n"
              "  <element>y</element>\r\n"
              " </items>\r\n"
              " <peer>\r\n"
              "  <host>h1</host>\r\n"
              " </peer>\r\n"
              "</settings>");
}

struct FormCase {
    const char* what;
    std::function<void(IKeyWriter&)> body;
    const char* text;
};

TEST(WriterKeyWriter, DocumentForms) {
    List<String> emptyList(String("i"));
    const FormCase cases[] = {
        {"no keys", [](IKeyWriter&) {}, "<r>\r\n</r>"},
        {"an empty object", [&](IKeyWriter& w) { w.key("o")->write(emptyList); }, "<r>\r\n <o>\r\n </o>\r\n</r>"},
        {"a key never written",
         [](IKeyWriter& w) {
             w.key("a");
             w.key("b")->write(String());
         },
         "<r>\r\n <a></a>\r\n <b></b>\r\n</r>"},
        {"two keys of one name",
         [](IKeyWriter& w) {
             w.key("k")->write(1);
             w.key("k")->write(2);
         },
         "<r>\r\n <k>1</k>\r\n <k>2</k>\r\n</r>"},
        {"an attribute", [](IKeyWriter& w) { w.key("k")->addAttribute(String("id"), String("7"))->write(String("v")); },
         "<r>\r\n <k id=\"7\">v</k>\r\n</r>"},
        {"an attribute without a value",
         [](IKeyWriter& w) {
             w.key("k")->addAttribute(String("a"), String("x"))->addAttribute(String("b"), String("y"));
         },
         "<r>\r\n <k a=\"x\" b=\"y\"></k>\r\n</r>"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(document("r", c.body), c.text);
    }
}

TEST(WriterKeyWriter, ARootKeyHoldingAPlainValueStaysOnOneLine) {
    MemoryOutput out;
    {
        WriterKeyWriter root(&out, String());
        root.key("r")->write(String("value"));
    }
    EXPECT_EQ(out.bytes, "<r>value</r>");
}

TEST(WriterKeyWriter, ValueForms) {
    const FormCase cases[] = {
        {"String", [](IKeyWriter& w) { w.write(String("abc")); }, "abc"},
        {"bytes", [](IKeyWriter& w) { w.write(static_cast<const void*>("xyz"), 2); }, "xy"},
        {"char", [](IKeyWriter& w) { w.write('q'); }, "q"},
        {"unsigned char 200", [](IKeyWriter& w) { w.write(static_cast<unsigned char>(200)); }, "200"},
        {"short -12", [](IKeyWriter& w) { w.write(static_cast<short>(-12)); }, "-12"},
        {"short minimum", [](IKeyWriter& w) { w.write(static_cast<short>(-32768)); }, "-32768"},
        {"unsigned short", [](IKeyWriter& w) { w.write(static_cast<unsigned short>(65535)); }, "65535"},
        {"int minimum", [](IKeyWriter& w) { w.write(-2147483647 - 1); }, "-2147483648"},
        {"unsigned maximum", [](IKeyWriter& w) { w.write(4294967295u); }, "4294967295"},
        {"bool false", [](IKeyWriter& w) { w.write(false); }, "false"},
        {"blob", [](IKeyWriter& w) { w.writeBlob(Memory("hello", 5)); }, "aGVsbG8="},
        {"Memory prefix", [](IKeyWriter& w) { w.write(Memory("hello", 5), 2); }, "aGU="},
        {"empty blob", [](IKeyWriter& w) { w.writeBlob(Memory()); }, ""},
        {"hint", [](IKeyWriter& w) { w.hint(5); }, ""},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(leaf(c.body), std::string("<v>") + c.text + "</v>");
    }
}

struct EscapeCase {
    std::string value;
    std::string text;
};

TEST(WriterKeyWriter, ValuesAreEscaped) {
    const EscapeCase cases[] = {
        {"R&D", "R&amp;D"},
        {"https://gw/p?a=1&b=<2>", "https://gw/p?a=1&amp;b=&lt;2&gt;"},
        {"it's \"quoted\"", "it's \"quoted\""},
        {" padded ", "&#32;padded&#32;"},
        {"\t\r\nx\n", "&#9;&#13;&#10;x&#10;"},
        {"   ", "&#32;&#32;&#32;"},
        {std::string("z\0", 2), "z&#0;"},
        {"in  side", "in  side"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
    };
    for (const EscapeCase& c : cases) {
        SCOPED_TRACE(c.value);
        String value = String::copy(c.value);
        EXPECT_EQ(leaf([&](IKeyWriter& w) { w.write(value); }), "<v>" + c.text + "</v>");
    }
    EXPECT_EQ(leaf([](IKeyWriter& w) { w.write('<'); }), "<v>&lt;</v>");
    EXPECT_EQ(document("r", [](IKeyWriter& w) { w.key("k")->addAttribute(String("a"), String(" \"x\" & <y> ")); }),
              "<r>\r\n <k a=\"&#32;&quot;x&quot; &amp; &lt;y&gt;&#32;\"></k>\r\n</r>");
}

TEST(WriterKeyWriter, TheOutputIsWrittenInLargePieces) {
    MemoryOutput out;
    {
        WriterKeyWriter root(&out, String());
        Object object([](IKeyWriter& w) {
            for (int k = 0; k < 10000; ++k) w.key("key")->write(String("value"));
        });
        root.key("r")->write(object);
        root.close();
    }
    EXPECT_GT(out.bytes.size(), 150000u);
    EXPECT_LT(out.calls, 10u);
}

TEST(WriterKeyWriter, NothingReachesTheOutputBeforeClose) {
    MemoryOutput out;
    WriterKeyWriter root(&out, String());
    root.key("r")->write(String("v"));
    EXPECT_EQ(out.calls, 0u);
    root.close();
    EXPECT_EQ(out.bytes, "<r>v</r>");
    root.close();
    EXPECT_EQ(out.bytes, "<r>v</r>");
}

TEST(WriterKeyWriter, ALargeValuePassesStraightThrough) {
    std::string big(200000, 'b');
    EXPECT_EQ(leaf([&](IKeyWriter& w) { w.write(String::copy(big)); }), "<v>" + big + "</v>");
}

TEST(WriterKeyWriter, AFailingOutputReachesCloseAndNeverADestructor) {
    test::LogCapture logs;
    for (size_t failAfter : {size_t(0), size_t(5), size_t(70000)}) {
        SCOPED_TRACE(failAfter);
        MemoryOutput out;
        out.failAfter = failAfter;
        Object object([](IKeyWriter& w) {
            for (int k = 0; k < 10000; ++k) w.key("key")->write(k);
        });
        {
            WriterKeyWriter root(&out, String());
            EXPECT_THROW(
                {
                    root.key("r")->write(object);
                    root.close();
                },
                EFile);
        }  // the destructor finds the output failed and stays quiet
        EXPECT_LE(out.bytes.size(), failAfter);
    }
    {
        MemoryOutput out;
        out.failAfter = 3;
        WriterKeyWriter root(&out, String());
        root.key("r")->write(String("never closed"));
    }  // the failure shows in the log only
    EXPECT_TRUE(logs.contains("Exception.catch EFile:"));
}

}  // namespace
}  // namespace p2ptoolkit::xml
