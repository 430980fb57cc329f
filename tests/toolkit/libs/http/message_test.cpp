/*
 * Tests RequestHeader and ResponseHeader, which add views of the first line (method, URI, status
 * code) and of the cookie and ETag headers on top of Header, and also the text form of Cookie.
 * Each view is read from the raw text on first use and tracked with Header's states. A setter
 * marks a pending change that toString writes back, rebuilding the first line from its
 * space-separated parts. If the first line lacks the spaces it needs, toString throws EBadHeader
 * and keeps the raw text. Setters refuse line breaks, and the method and URI setters also refuse
 * spaces.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/toolkit/libs/base/logcapture.h"
#include "toolkit/libs/http/request.h"
#include "toolkit/libs/http/response.h"

namespace p2ptoolkit::http {
namespace {

// Templated so the same helper gives either header type; extract consumes the local buffer.
template <class H>
H extracted(const std::string& text) {
    H h;
    String buffer = String::copy(text);
    EXPECT_TRUE(h.extract(buffer)) << text;
    return h;
}

// Builds request cookies from name/value pairs, in order.
Array<RequestCookie> requestCookies(std::initializer_list<std::pair<const char*, const char*>> items) {
    Array<RequestCookie> out;
    for (const auto& [name, value] : items) out.append(RequestCookie{String(name), String(value)});
    return out;
}

TEST(RequestHeaderTest, RequestLineIsReadOnFirstUse) {
    // Method and URI are the tokens around a run of one or more spaces, so the double space is
    // passed over.
    auto h = extracted<RequestHeader>("POST  /RPC2 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(h.method(), "POST");
    EXPECT_EQ(h.uri(), "/RPC2");
    EXPECT_EQ(h.methodState(), Header::kPresent);
    // With no space on the first line there is no method or URI, even though a later line has one.
    auto bare = extracted<RequestHeader>("GET\r\nHost: a b\r\n\r\n");
    EXPECT_TRUE(bare.method().isEmpty());
    EXPECT_EQ(bare.methodState(), Header::kAbsent);
    EXPECT_TRUE(bare.uri().isEmpty());
    EXPECT_EQ(bare.uriState(), Header::kAbsent);
}

TEST(RequestHeaderTest, WriteBack) {
    auto h = extracted<RequestHeader>("GET  /old HTTP/1.1\r\nCookie: a=1\r\nHost: x\r\n\r\n");
    h.setMethod(String("POST"));
    h.setUri(String("/new/path"));
    h.setCookies(requestCookies({{"s", "1"}, {"t", "2"}}));
    // The request line keeps its double space with the new tokens in place. The old Cookie line is
    // dropped and a new one is added before the blank line, with its pairs joined by "; ".
    EXPECT_EQ(h.toString(), "POST  /new/path HTTP/1.1\r\nHost: x\r\nCookie: s=1; t=2\r\n\r\n");
    EXPECT_EQ(h.methodState(), Header::kPresent);
    EXPECT_EQ(h.cookieState(), Header::kPresent);
    h.removeCookies();
    EXPECT_EQ(h.toString(), "POST  /new/path HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(h.cookieState(), Header::kAbsent);
    // reset returns the views to kNotLooked.
    h.reset();
    EXPECT_EQ(h.methodState(), Header::kNotLooked);
}

TEST(RequestHeaderTest, RequestLineWithoutItsSpacesIsABadHeader) {
    test::LogCapture log;
    // No space on the request line: the space of a later line is not used.
    auto noSpace = extracted<RequestHeader>("GET\r\nHost: a b\r\n\r\n");
    noSpace.setMethod(String("PUT"));
    EXPECT_THROW(noSpace.toString(), EBadHeader);
    EXPECT_EQ(noSpace.raw(), "GET\r\nHost: a b\r\n\r\n");
    // After the failed write the method state is still kChanged.
    EXPECT_EQ(noSpace.methodState(), Header::kChanged);
    EXPECT_TRUE(log.contains("http.RequestHeader"));
    EXPECT_TRUE(log.contains("bad header: GET"));

    auto noVersion = extracted<RequestHeader>("GET /x\r\nHost: a b\r\n\r\n");
    noVersion.setUri(String("/y"));
    EXPECT_THROW(noVersion.toString(), EBadHeader);
    EXPECT_EQ(noVersion.raw(), "GET /x\r\nHost: a b\r\n\r\n");
}

TEST(RequestHeaderTest, LineBreaksAndBlanksAreRefused) {
    RequestHeader h;
    EXPECT_THROW(h.setMethod(String("GET\r\nX: 1")), EBadHeader);
    EXPECT_THROW(h.setMethod(String("GET /")), EBadHeader);
    EXPECT_THROW(h.setUri(String("/a\nX: 1")), EBadHeader);
    // A space is refused as well, since it would split the request line.
    EXPECT_THROW(h.setUri(String("/a b")), EBadHeader);
    EXPECT_THROW(h.setCookies(requestCookies({{"a", "1\r\nX: 1"}})), EBadHeader);
    EXPECT_THROW(h.setCookies(requestCookies({{"a\n", "1"}})), EBadHeader);
    // The refused setters change no state.
    EXPECT_EQ(h.methodState(), Header::kNotLooked);
    EXPECT_EQ(h.uriState(), Header::kNotLooked);
    EXPECT_EQ(h.cookieState(), Header::kNotLooked);
}

TEST(CookieTest, Text) {
    Cookie plain;
    plain.name = "id";
    plain.value = "42";
    EXPECT_EQ(plain.toString(), "id=42");

    Cookie full = plain;
    full.domain = "example.org";
    full.path = "/";
    full.expires = "Wed, 01 Jan 2031 00:00:00 GMT";
    full.attributes.set(String("zz"), String("1"));
    full.attributes.set(String("aaa"), String(""));
    full.attributes.set(String("b"), String("x"));
    full.secure = true;
    full.maxAge = "3600";
    // Values of expires and the other attributes are quoted, an attribute with an empty value is
    // written as its bare name, and secure and max-age come last. The expected order b, zz, aaa is
    // the order that attributes yields.
    EXPECT_EQ(full.toString(),
              "id=42; domain=example.org; path=/; expires=\"Wed, 01 Jan 2031 00:00:00 GMT\"; b=\"x\"; zz=\"1\"; aaa; "
              "secure; max-age=3600");
}

TEST(ResponseHeaderTest, StatusCode) {
    struct Case {
        const char* header;
        int code;
        int state;
    };
    // The code is the number after the first run of spaces. If it is missing or not numeric, the
    // result is 0 with kAbsent, and the spaces of a later line are not used.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", 200, Header::kPresent},
        {"HTTP/1.1   404  Not Found\r\n\r\n", 404, Header::kPresent},
        {"HTTP/1.1 500\r\n\r\n", 500, Header::kPresent},
        {"HTTP/1.1\r\nX: 1 2\r\n\r\n", 0, Header::kAbsent},
        {"HTTP/1.1 OK\r\n\r\n", 0, Header::kAbsent},
    };
    for (const Case& c : cases) {
        auto h = extracted<ResponseHeader>(c.header);
        EXPECT_EQ(h.statusCode(), c.code) << c.header;
        EXPECT_EQ(h.statusCodeState(), c.state) << c.header;
    }
}

TEST(ResponseHeaderTest, WriteBack) {
    struct Case {
        const char* header;
        const char* result;
    };
    // The status code is replaced in place. Set-Cookie lines are replaced while Set-Cookie2 stays,
    // the new Set-Cookie lines and the quoted ETag go to the end, and the LF style is followed.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nETag: \"old\"\r\nSet-Cookie: old=1\r\nSet-Cookie2: keep=1\r\n\r\n",
         "HTTP/1.1 302 OK\r\nSet-Cookie2: keep=1\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nETag: "
         "\"v2\"\r\n\r\n"},
        {"HTTP/1.0  200\nETag: x\n\n", "HTTP/1.0  302\nSet-Cookie: a=1; path=/\nSet-Cookie: b=2\nETag: \"v2\"\n\n"},
    };
    Array<Cookie> cookies;
    Cookie a;
    a.name = "a";
    a.value = "1";
    a.path = "/";
    Cookie b;
    b.name = "b";
    b.value = "2";
    cookies.append(a);
    cookies.append(b);
    for (const Case& c : cases) {
        auto h = extracted<ResponseHeader>(c.header);
        h.setStatusCode(302);
        h.setSetCookies(cookies);
        h.setETag(String("v2"));
        EXPECT_EQ(h.toString(), c.result);
        EXPECT_EQ(h.setCookieState(), Header::kPresent);
    }
    // removeETag and removeSetCookies2 each drop only their own line.
    auto h = extracted<ResponseHeader>("HTTP/1.1 200 OK\r\nETag: \"x\"\r\nSet-Cookie2: a=1\r\nSet-Cookie: b=1\r\n\r\n");
    h.removeETag();
    h.removeSetCookies2();
    EXPECT_EQ(h.toString(), "HTTP/1.1 200 OK\r\nSet-Cookie: b=1\r\n\r\n");
    EXPECT_EQ(h.etagState(), Header::kAbsent);
}

TEST(ResponseHeaderTest, BadStatusLineAndInjection) {
    test::LogCapture log;
    auto h = extracted<ResponseHeader>("HTTP/1.1\r\nX: a b\r\n\r\n");
    h.setStatusCode(200);
    EXPECT_THROW(h.toString(), EBadHeader);
    // The log names extractResponseCode, where the missing space is found.
    EXPECT_TRUE(log.contains("extractResponseCode"));
    EXPECT_EQ(h.raw(), "HTTP/1.1\r\nX: a b\r\n\r\n");

    Cookie bad;
    bad.name = "a";
    bad.value = "1\r\nX-Injected: 1";
    Array<Cookie> cookies;
    cookies.append(bad);
    EXPECT_THROW(h.setSetCookies(cookies), EBadHeader);
    EXPECT_THROW(h.setSetCookies2(cookies), EBadHeader);
    EXPECT_THROW(h.setETag(String("a\nb")), EBadHeader);
    // Each refused setter leaves its state at kNotLooked.
    EXPECT_EQ(h.setCookieState(), Header::kNotLooked);
    EXPECT_EQ(h.etagState(), Header::kNotLooked);
}

}  // namespace
}  // namespace p2ptoolkit::http
