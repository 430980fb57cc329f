/*
 * Checks, by tables of inputs and expected results, four things: dialog-unit to pixel conversion
 * for a font size, parsing of a URL-encoded form body into ordered fields, a page that posts such
 * a body to its target by itself, and cutting an address down to its origin.
 */
#include <gtest/gtest.h>

#include "platform/dialogtemplate.h"
#include "platform/postform.h"

using namespace p2ptoolkit::platform;

TEST(DialogUnits, ConvertsWithTheFontsBaseUnits) {
    const DialogUnits units = DialogUnits::forFont(8);
    EXPECT_EQ(units.baseX, 6);
    EXPECT_EQ(units.baseY, 13);
    // Each row fits a left edge of round(x*baseX/4), with the width rounded on its own and added.
    // For example, 65*6/4 = 97.5 gives 98, and 87*6/4 = 130.5 gives 131, so right is 229.
    struct Case {
        int x, y, cx, cy;
        RECT expected;
    } cases[] = {
        {0, 0, 224, 298, {0, 0, 336, 484}},
        {65, 85, 87, 36, {98, 138, 229, 197}},  // 97.5 and 138.125 rounded
        {211, 0, 13, 12, {317, 0, 337, 20}},
        {0, 291, 223, 7, {0, 473, 335, 484}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(units.toPixels(c.x, c.y, c.cx, c.cy), c.expected) << c.x << "," << c.y;
    }
    EXPECT_EQ(DialogUnits::forFont(0).baseX, 6);  // no size: the 8-point units
    EXPECT_EQ(DialogUnits::forFont(10).baseY, 16);
}

TEST(PostForm, ParsesBodyFieldsInOrderAndDecodesThem) {
    // Rows cover '+' as a space, empty segments skipped, a name without '=' getting an empty
    // value, and an empty key kept.
    struct Case {
        const char* body;
        std::vector<FormField> fields;
    } cases[] = {
        {"login=alice&password=s%C3%A9cret&organization=acme",
         {{"login", "alice"},
          {"password",
           "s\xC3\xA9"
           "cret"},
          {"organization", "acme"}}},
        {"a=1+2&b=%26%3D%25&&c", {{"a", "1 2"}, {"b", "&=%"}, {"c", ""}}},
        {"x=%zz&y=%4", {{"x", "%zz"}, {"y", "%4"}}},  // broken escapes stay as they are
        {"", {}},
        {"=v&k=", {{"", "v"}, {"k", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseFormBody(c.body), c.fields) << c.body;
    }
}

TEST(PostForm, PageHoldsEscapedFieldsAndSubmitsItselfToTheTarget) {
    // Quotes, markup and newlines must come out as entities, and each field must appear in body
    // order.
    const std::string page =
        buildPostForm("https://gw.example/mediation/postauth?x=\"1\"", "name=%3Cb%3E&pass=a%22b%26c&note=l1%0Al2");
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(page.find("action=\"https://gw.example/mediation/postauth?x=&quot;1&quot;\""), std::string::npos);
    EXPECT_NE(page.find("method=\"post\""), std::string::npos);
    EXPECT_NE(page.find("onload=\"document.forms[0].submit()\""), std::string::npos);
    const size_t name = page.find("name=\"name\" value=\"&lt;b&gt;\"");
    const size_t pass = page.find("name=\"pass\" value=\"a&quot;b&amp;c\"");
    const size_t note = page.find("name=\"note\" value=\"l1&#10;l2\"");
    ASSERT_NE(name, std::string::npos);
    ASSERT_NE(pass, std::string::npos);
    ASSERT_NE(note, std::string::npos);
    EXPECT_LT(name, pass);
    EXPECT_LT(pass, note);
}

TEST(PostForm, OriginOfAnAddress) {
    // The scheme is lowercased, the host keeps its case, a port stays, and non-http(s) input gives
    // an empty string.
    struct Case {
        const char* url;
        const char* origin;
    } cases[] = {
        {"https://gw.example/mediation/postauth", "https://gw.example/"},
        {"http://127.0.0.1:8443/a/b?c=d#e", "http://127.0.0.1:8443/"},
        {"HTTPS://GW.example:443/", "https://GW.example:443/"},
        {"ftp://files.example/x", ""},
        {"not an address", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(urlOrigin(c.url), c.origin) << c.url;
    }
}
