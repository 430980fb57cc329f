/*
 * Tests http::Header: the HeaderNames table, extract, getAttribute, the cached per-name values and
 * the edits that toString writes back. extract cuts one header block, up to and including its
 * blank line, off the front of a buffer. getAttribute looks up raw lines by lower-case name. Each
 * cached value has a state such as kNotLooked, kAbsent, kPresent, kChanged or kRemove. extracted
 * builds a header through extract, RawHeader sets raw text with no framing, and allValues walks
 * getAttribute's position cursor until it gives npos. Edits keep the CRLF or LF style that extract
 * found, and a name or value with a line break throws EBadHeader and leaves the text unchanged.
 */
#include "toolkit/libs/http/header.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "tests/support/toolkit/libs/base/logcapture.h"

namespace p2ptoolkit::http {
namespace {

// A header whose raw text is given directly.
class RawHeader : public Header {
public:
    // Skips extract, so the text need not end with a blank line; this is how a header that lacks a
    // line end is built.
    explicit RawHeader(const char* raw, bool crlf = true) {
        m_raw = String::copy(raw);
        setCrlf(crlf);
    }
};

// extract takes the block out of the local buffer, and the header is returned by value.
Header extracted(const std::string& text) {
    Header h;
    String buffer = String::copy(text);
    EXPECT_TRUE(h.extract(buffer)) << text;
    return h;
}

// position starts at 0 and getAttribute moves it past each match. When no match is left it sets
// position to npos and empties v, which the check after the loop depends on.
std::vector<std::string> allValues(const Header& h, const char* lowerName) {
    std::vector<std::string> out;
    uint32_t position = 0;
    String v;
    for (;;) {
        h.getAttribute(v, String(lowerName), position);
        if (position == Header::npos) break;
        out.push_back(v.toStdString());
    }
    EXPECT_TRUE(v.isEmpty());
    return out;
}

TEST(HeaderNamesTest, Table) {
    const HeaderNames& names = HeaderNames::instance();
    EXPECT_EQ(names[0].name, "Accept-Charset");
    EXPECT_EQ(names[38].name, "X-Korvel-ConnId");
    EXPECT_EQ(names[55].name, "SSL_CLIENT_VERIFY");
    EXPECT_EQ(names[HeaderNames::kProxyAuthenticate].name, "Proxy-Authenticate");
    EXPECT_EQ(names[HeaderNames::kWwwAuthenticate].name, "WWW-Authenticate");
    EXPECT_EQ(names[HeaderNames::kContentLength].name, "Content-Length");
    EXPECT_EQ(names[HeaderNames::kCookie].name, "Cookie");
    EXPECT_EQ(names[HeaderNames::kETag].name, "ETag");
    EXPECT_EQ(names[HeaderNames::kSetCookie].name, "Set-Cookie");
    EXPECT_EQ(names[HeaderNames::kSetCookie2].name, "Set-Cookie2");
    EXPECT_EQ(names[HeaderNames::kUserAgent].name, "User-Agent");
    // Slot 5 is empty in both spellings, so the loop skips its indexOf check: an empty name gives
    // -1, not 5.
    EXPECT_TRUE(names[5].name.isEmpty());
    EXPECT_TRUE(names[5].lower.isEmpty());
    for (int k = 0; k < HeaderNames::kCount; ++k) {
        std::string lower = names[k].name.toStdString();
        // Each lower field must equal the name lower-cased byte by byte with std::tolower.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(names[k].lower, lower.c_str()) << k;
        if (k != 5) {
            EXPECT_EQ(names.indexOf(names[k].name.toLower()), k);
        }
    }
    // indexOf takes the lower-case spelling; a name not in the table gives -1.
    EXPECT_EQ(names.indexOf(String("x-korvel-ticket64")), 47);
    EXPECT_EQ(names.indexOf(String("")), -1);
    EXPECT_EQ(names.indexOf(String("X-Unknown")), -1);
}

TEST(HeaderExtractTest, Framing) {
    struct Case {
        std::string buffer;
        uint32_t start;
        bool found;
        std::string raw;
        std::string rest;
        bool crlf;
    };
    // start is where the search begins, and the block ends at the first \n\n or \r\n\r\n that
    // begins at or after it. For example, with start 3, "A\n\nB\n\nC" skips the \n\n at 1 and ends
    // at 4+2. On success raw holds the block and the buffer keeps the rest. On failure raw is
    // empty and the buffer is unchanged. crlf becomes false when the block ends in a bare \n\n,
    // even the mixed \r\n\n, and stays true on failure.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 0, true, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "", true},
        {"POST / HTTP/1.1\r\nA: b\r\n\r\n<body>", 0, true, "POST / HTTP/1.1\r\nA: b\r\n\r\n", "<body>", true},
        {"A: b\n\nrest\r\n\r\n", 0, true, "A: b\n\n", "rest\r\n\r\n", false},
        {"A\r\n\nB", 0, true, "A\r\n\n", "B", false},
        {"\r\n\r\n", 0, true, "\r\n\r\n", "", true},
        {"\n\n", 0, true, "\n\n", "", false},
        {"A\n\nB\n\nC", 3, true, "A\n\nB\n\n", "C", false},
        {"A: b\r\n", 0, false, "", "A: b\r\n", true},
        {"A: b\r\n\r", 0, false, "", "A: b\r\n\r", true},
        {"A: b\n", 0, false, "", "A: b\n", true},
        {"", 0, false, "", "", true},
        {"A\r\n\r\n", 1, true, "A\r\n\r\n", "", true},
        {"A\r\n\r\n", 2, false, "", "A\r\n\r\n", true},
        {"A\r\n\r\n", 50, false, "", "A\r\n\r\n", true},
    };
    for (const Case& c : cases) {
        Header h;
        String buffer = String::copy(c.buffer);
        EXPECT_EQ(h.extract(buffer, c.start), c.found) << c.buffer;
        EXPECT_EQ(h.raw().toStdString(), c.raw) << c.buffer;
        EXPECT_EQ(buffer.toStdString(), c.rest) << c.buffer;
        EXPECT_EQ(h.crlf(), c.crlf) << c.buffer;
    }
}

TEST(HeaderExtractTest, AHeaderArrivingByteByByte) {
    const std::string stream = "GET / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc";
    Header h;
    String buffer;
    uint32_t checked = 0;
    size_t fed = 0;
    bool found = false;
    while (!found && fed < stream.size()) {
        buffer.append(&stream[fed++], 1);
        found = h.extract(buffer, checked);
        // The next search starts 3 bytes before the end, because a 4-byte \r\n\r\n may already
        // have its first 3 bytes in the buffer. For example, at length 10 the search starts at 7,
        // so each call scans only the tail.
        checked = buffer.length() >= 3 ? buffer.length() - 3 : 0;
    }
    ASSERT_TRUE(found);
    // The loop stops as soon as the blank line arrives, so the 3 body bytes are never fed.
    EXPECT_EQ(fed, stream.size() - 3);
    h.parseContentLength();
    EXPECT_EQ(h.contentLength(), 3);
}

TEST(HeaderExtractTest, ExtractResetsTheStates) {
    Header h = extracted("A: 1\r\nContent-Length: 4\r\n\r\n");
    h.parseContentLength();
    h.setValue(HeaderNames::kHost, String("x"));
    EXPECT_EQ(h.contentLengthState(), Header::kPresent);
    String next = String::copy("B: 2\n\n");
    ASSERT_TRUE(h.extract(next));
    // extract clears the cached states of the previous block, and crlf follows the new block's
    // style.
    EXPECT_EQ(h.contentLengthState(), Header::kNotLooked);
    EXPECT_EQ(h.state(HeaderNames::kHost), Header::kNotLooked);
    EXPECT_FALSE(h.crlf());
    h.reset();
    EXPECT_TRUE(h.raw().isEmpty());
    EXPECT_FALSE(h.crlf());  // the style stays
}

TEST(HeaderAttributeTest, LookupByLowerCaseName) {
    Header h = extracted(
        "POST /RPC2 HTTP/1.1\r\n"
        "Content-Length: 5\r\n"
        "X-Content-Length: 7\r\n"
        "content-length-x: 9\r\n"
        "Via: content-length: 8\r\n"
        "CONTENT-LENGTH \t: \t 6 \r\n"
        "Content-length:\r\n"
        "\r\n");
    // A match needs the whole name, in any case, with spaces or tabs allowed before the colon.
    // Values are trimmed, so " \t 6 " gives "6", and an empty value still counts.
    // X-Content-Length, content-length-x and a value that merely contains the name do not match.
    EXPECT_EQ(allValues(h, "content-length"), (std::vector<std::string>{"5", "6", ""}));
    EXPECT_EQ(allValues(h, "via"), (std::vector<std::string>{"content-length: 8"}));
    EXPECT_TRUE(allValues(h, "host").empty());
    // An empty name finds nothing.
    EXPECT_TRUE(allValues(h, "").empty());
    // The position mark: nothing more to find.
    String v("stale");
    uint32_t position = Header::npos;
    h.getAttribute(v, String("via"), position);
    // Starting at npos empties the value without searching.
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(position, Header::npos);
}

TEST(HeaderAttributeTest, LfStyleAndLazyValues) {
    Header h =
        extracted("HTTP/1.1 200 OK\nContent-Type: text/xml\nWWW-Authenticate: Basic\nwww-authenticate: NTLM\n\n");
    // value reads the line on first use, and state then records whether it was found.
    EXPECT_EQ(h.value(HeaderNames::kContentType), "text/xml");
    EXPECT_EQ(h.state(HeaderNames::kContentType), Header::kPresent);
    EXPECT_TRUE(h.value(HeaderNames::kHost).isEmpty());
    EXPECT_EQ(h.state(HeaderNames::kHost), Header::kAbsent);
    // values gathers every line of the name, in any case, in header order.
    const Strings& auth = h.values(HeaderNames::kWwwAuthenticate);
    ASSERT_EQ(auth.size(), 2u);
    EXPECT_EQ(auth[0], "Basic");
    EXPECT_EQ(auth[1], "NTLM");
    EXPECT_EQ(h.values(HeaderNames::kProxyAuthenticate).size(), 0u);
    EXPECT_EQ(h.valuesState(HeaderNames::kProxyAuthenticate), Header::kAbsent);
}

TEST(HeaderAttributeTest, AMatchingLineWithoutEndIsABadHeader) {
    test::LogCapture log;
    RawHeader h("A: 1\r\nContent-Length: 5");
    String v;
    uint32_t position = 0;
    // The Content-Length line matches but has no line end, so getAttribute logs the header's first
    // line and its own name and throws EBadHeader.
    EXPECT_THROW(h.getAttribute(v, String("content-length"), position), EBadHeader);
    EXPECT_TRUE(log.contains("bad header: A: 1"));
    EXPECT_TRUE(log.contains("getAttribute"));
    EXPECT_THROW(h.removeAttribute(String("content-length")), EBadHeader);
    EXPECT_TRUE(log.contains("removeAttribute"));
    // A line that does not match is no fault.
    position = 0;
    // The search stops at the first match, so the unterminated line after it is never examined.
    EXPECT_NO_THROW(h.getAttribute(v, String("a"), position));
    EXPECT_EQ(v, "1");
}

TEST(HeaderContentLengthTest, States) {
    struct Case {
        const char* header;
        int state;
        int64_t length;
    };
    // Leading decimal digits are read and trailing text such as 12abc is ignored. An empty or
    // blank value gives kAbsent. A value over 9223372036854775807 (INT64_MAX), one that starts
    // with a non-digit, or one with a sign gives kRemove with length 0.
    const Case cases[] = {
        {"POST / HTTP/1.1\r\nHost: x\r\n\r\n", Header::kAbsent, 0},
        {"POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", Header::kAbsent, 0},
        {"POST / HTTP/1.1\r\nContent-Length:   \r\n\r\n", Header::kAbsent, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n", Header::kPresent, 12},
        {"POST / HTTP/1.1\r\ncontent-length:0\r\n\r\n", Header::kPresent, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n", Header::kPresent, 12},
        {"POST / HTTP/1.1\r\nContent-Length: 4294967296\r\n\r\n", Header::kPresent, 4294967296LL},
        {"POST / HTTP/1.1\r\nContent-Length: 9223372036854775807\r\n\r\n", Header::kPresent, 9223372036854775807LL},
        {"POST / HTTP/1.1\r\nContent-Length: 9223372036854775808\r\n\r\n", Header::kRemove, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n", Header::kRemove, 0},
        {"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", Header::kRemove, 0},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Header::kRemove, 0},
        {"POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\n", Header::kRemove, 0},
        {"POST / HTTP/1.1\nContent-Length: 7\n\n", Header::kPresent, 7},
        // The first line of the name counts.
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", Header::kPresent, 3},
    };
    for (const Case& c : cases) {
        Header h = extracted(c.header);
        h.parseContentLength();
        EXPECT_EQ(h.contentLengthState(), c.state) << c.header;
        EXPECT_EQ(h.contentLength(), c.length) << c.header;
    }
}

TEST(HeaderWriteTest, SetRemoveReplace) {
    struct Case {
        std::string header;
        void (*edit)(Header&);
        std::string result;
    };
    // replaceAttribute and setAttributeValues remove every line whose name matches the lower-case
    // first argument, in any case. They then add the new lines before the blank line, named by the
    // second argument. setAttribute adds its line in the header's own style.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nA: 1\r\n\r\n", [](Header& h) { h.setAttribute(String("B"), String("2")); },
         "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n"},
        {"GET / HTTP/1.1\nA: 1\n\n", [](Header& h) { h.setAttribute(String("B"), String("2")); },
         "GET / HTTP/1.1\nA: 1\nB: 2\n\n"},
        {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\na: 3\r\n\r\n", [](Header& h) { h.removeAttribute(String("a")); },
         "GET / HTTP/1.1\r\nB: 2\r\n\r\n"},
        {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n",
         [](Header& h) { h.replaceAttribute(String("a"), String("A"), String("9")); },
         "GET / HTTP/1.1\r\nB: 2\r\nA: 9\r\n\r\n"},
        {"GET / HTTP/1.1\r\nW: x\r\nB: 2\r\nw: y\r\n\r\n",
         [](Header& h) {
             h.setAttributeValues(String("w"), String("W"), Strings(String("element"), {String("p"), String("q")}));
         },
         "GET / HTTP/1.1\r\nB: 2\r\nW: p\r\nW: q\r\n\r\n"},
        {"GET / HTTP/1.1\nB: 2\n\n",
         [](Header& h) { h.setAttributeValues(String("w"), String("W"), Strings(String("element"), {String("p")})); },
         "GET / HTTP/1.1\nB: 2\nW: p\n\n"},
    };
    for (const Case& c : cases) {
        Header h = extracted(c.header);
        c.edit(h);
        EXPECT_EQ(h.toString().toStdString(), c.result) << c.header;
    }
}

TEST(HeaderWriteTest, PendingChangesAreWrittenByToString) {
    Header h = extracted("POST / HTTP/1.1\r\nHost: a\r\nPragma: no-cache\r\nContent-Length: 3\r\n\r\n");
    h.setValue(HeaderNames::kHost, String("b"));
    h.removeValue(22);  // Pragma
    h.setValues(HeaderNames::kWwwAuthenticate, Strings(String("element"), {String("Basic"), String("NTLM")}));
    // setContentLength writes the number as given, even -1.
    h.setContentLength(-1);
    EXPECT_EQ(h.toString(),
              "POST / HTTP/1.1\r\nHost: b\r\nWWW-Authenticate: Basic\r\nWWW-Authenticate: NTLM\r\nContent-Length: "
              "-1\r\n\r\n");
    EXPECT_EQ(h.state(HeaderNames::kHost), Header::kPresent);
    EXPECT_EQ(h.state(22), Header::kAbsent);
    EXPECT_EQ(h.valuesState(HeaderNames::kWwwAuthenticate), Header::kPresent);
    EXPECT_EQ(h.contentLengthState(), Header::kPresent);
    h.removeContentLength();
    h.removeValues(HeaderNames::kWwwAuthenticate);
    EXPECT_EQ(h.toString(), "POST / HTTP/1.1\r\nHost: b\r\n\r\n");
    // Nothing pending: the text stays.
    EXPECT_EQ(h.toString(), "POST / HTTP/1.1\r\nHost: b\r\n\r\n");
}

TEST(HeaderWriteTest, LineBreaksInNamesAndValuesAreRefused) {
    const char* original = "GET / HTTP/1.1\r\nA: 1\r\n\r\n";
    // A bare \r is refused, as well as \r\n and \n.
    const String bad[] = {String("x\r\nInjected: 1"), String("x\nInjected: 1"), String("x\r")};
    for (const String& text : bad) {
        Header h = extracted(original);
        EXPECT_THROW(h.setAttribute(String("B"), text), EBadHeader);
        EXPECT_THROW(h.setAttribute(text, String("v")), EBadHeader);
        EXPECT_THROW(h.replaceAttribute(String("a"), String("A"), text), EBadHeader);
        EXPECT_THROW(h.setAttributeValues(String("a"), String("A"), Strings(String("element"), {String("ok"), text})),
                     EBadHeader);
        EXPECT_THROW(h.setValue(HeaderNames::kHost, text), EBadHeader);
        EXPECT_THROW(h.setValues(HeaderNames::kWwwAuthenticate, Strings(String("element"), {text})), EBadHeader);
        // Each refused call leaves the text as extracted, so no edit is half applied.
        EXPECT_EQ(h.toString(), original);
    }
}

}  // namespace
}  // namespace p2ptoolkit::http
