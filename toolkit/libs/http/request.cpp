#include "toolkit/libs/http/request.h"

#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit::http {

namespace {

const char* const kCategory = "http.RequestHeader";

void checkRequestLinePart(const String& text) {
    if (text.find(' ') != String::npos || text.find('\r') != String::npos || text.find('\n') != String::npos)
        P2P_THROW(EBadHeader);
}

}  // namespace

RequestHeader::RequestHeader() : m_uriState(kNotLooked), m_methodState(kNotLooked), m_cookieState(kNotLooked) {}

RequestHeader::~RequestHeader() = default;

void RequestHeader::reset() {
    Header::reset();
    m_uriState = kNotLooked;
    m_methodState = kNotLooked;
    m_cookieState = kNotLooked;
}

void RequestHeader::requestLine(uint32_t& lineEnd, uint32_t& firstSpace, uint32_t& uriStart, uint32_t& uriEnd) const {
    const uint32_t n = m_raw.length();
    lineEnd = m_raw.find('\n');
    if (lineEnd == String::npos) lineEnd = n;
    firstSpace = uriStart = uriEnd = String::npos;
    const uint32_t s = m_raw.find(' ');
    if (s == String::npos || s >= lineEnd) return;
    firstSpace = s;
    uint32_t u = s;
    while (u < lineEnd && m_raw[u] == ' ') ++u;
    uriStart = u;
    const uint32_t e = m_raw.find(' ', u);
    if (e != String::npos && e < lineEnd) uriEnd = e;
}

const String& RequestHeader::method() {
    if (m_methodState == kNotLooked) {
        uint32_t lineEnd, firstSpace, uriStart, uriEnd;
        requestLine(lineEnd, firstSpace, uriStart, uriEnd);
        m_method = firstSpace == String::npos ? String() : m_raw.slice(0, firstSpace);
        m_methodState = firstSpace == String::npos ? kAbsent : kPresent;
    }
    return m_method;
}

const String& RequestHeader::uri() {
    if (m_uriState == kNotLooked) {
        uint32_t lineEnd, firstSpace, uriStart, uriEnd;
        requestLine(lineEnd, firstSpace, uriStart, uriEnd);
        m_uri = uriEnd == String::npos ? String() : m_raw.slice(uriStart, uriEnd - uriStart);
        m_uriState = uriEnd == String::npos ? kAbsent : kPresent;
    }
    return m_uri;
}

void RequestHeader::setMethod(const String& method) {
    checkRequestLinePart(method);
    m_method = method;
    m_methodState = kChanged;
}

void RequestHeader::setUri(const String& uri) {
    checkRequestLinePart(uri);
    m_uri = uri;
    m_uriState = kChanged;
}

void RequestHeader::setCookies(const Array<RequestCookie>& cookies) {
    for (const RequestCookie& c : cookies) {
        checkText(c.name);
        checkText(c.value);
    }
    m_cookies = cookies;
    m_cookieState = kChanged;
}

void RequestHeader::removeCookies() {
    m_cookies.clear();
    m_cookieState = kRemove;
}

String RequestHeader::toString() {
    uint32_t lineEnd, firstSpace, uriStart, uriEnd;
    if (m_methodState == kChanged) {
        requestLine(lineEnd, firstSpace, uriStart, uriEnd);
        if (firstSpace == String::npos) {
            logBadHeader(kCategory, "toString");
            P2P_THROW(EBadHeader);
        }
        m_raw = m_method + m_raw.mid(firstSpace);
        m_methodState = kPresent;
    }
    if (m_uriState == kChanged) {
        requestLine(lineEnd, firstSpace, uriStart, uriEnd);
        if (uriEnd == String::npos) {
            logBadHeader(kCategory, "toString");
            P2P_THROW(EBadHeader);
        }
        m_raw = m_raw.slice(0, uriStart) + m_uri + m_raw.mid(uriEnd);
        m_uriState = kPresent;
    }
    if (m_cookieState == kChanged) {
        String text;
        bool first = true;
        for (const RequestCookie& c : m_cookies) {
            if (!first) text += "; ";
            text += c.name + "=" + c.value;
            first = false;
        }
        replaceAttribute(String("cookie"), String("Cookie"), text);
        m_cookieState = kPresent;
    } else if (m_cookieState == kRemove) {
        removeAttribute(String("cookie"));
        m_cookieState = kAbsent;
    }
    return Header::toString();
}

}  // namespace p2ptoolkit::http
