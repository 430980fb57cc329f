#include "toolkit/libs/http/response.h"

#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit::http {

namespace {

const char* const kCategory = "http.ResponseHeader";

void checkCookies(const Array<Cookie>& cookies) {
    for (const Cookie& c : cookies) {
        const String text = c.toString();
        if (text.find('\r') != String::npos || text.find('\n') != String::npos) P2P_THROW(EBadHeader);
    }
}

}  // namespace

String Cookie::toString() const {
    String text = name + "=" + value;
    if (!domain.isEmpty()) text += String("; domain=") + domain;
    if (!path.isEmpty()) text += String("; path=") + path;
    if (!expires.isEmpty()) text += String("; expires=\"") + expires + "\"";
    for (const auto& item : attributes) {
        if (item.value.isEmpty())
            text += String("; ") + item.key;
        else
            text += String("; ") + item.key + "=\"" + item.value + "\"";
    }
    if (secure) text += "; secure";
    if (!maxAge.isEmpty()) text += String("; max-age=") + maxAge;
    return text;
}

ResponseHeader::ResponseHeader()
    : m_statusCodeState(kNotLooked),
      m_statusCode(0),
      m_setCookieState(kNotLooked),
      m_setCookie2State(kNotLooked),
      m_etagState(kNotLooked) {}

ResponseHeader::~ResponseHeader() = default;

void ResponseHeader::reset() {
    Header::reset();
    m_statusCodeState = kNotLooked;
    m_setCookieState = kNotLooked;
    m_setCookie2State = kNotLooked;
    m_etagState = kNotLooked;
}

int ResponseHeader::statusCode() {
    if (m_statusCodeState == kNotLooked) {
        m_statusCode = 0;
        m_statusCodeState = kAbsent;
        uint32_t lineEnd = m_raw.find('\n');
        if (lineEnd == String::npos) lineEnd = m_raw.length();
        uint32_t p = m_raw.find(' ');
        if (p != String::npos && p < lineEnd) {
            while (p < lineEnd && m_raw[p] == ' ') ++p;
            uint32_t used = 0;
            const uint32_t code = String::parseDecimal(m_raw.data() + p, lineEnd - p, &used);
            if (used > 0 && used <= 9) {
                m_statusCode = static_cast<int>(code);
                m_statusCodeState = kPresent;
            }
        }
    }
    return m_statusCode;
}

void ResponseHeader::setStatusCode(int code) noexcept {
    m_statusCode = code;
    m_statusCodeState = kChanged;
}

void ResponseHeader::setSetCookies(const Array<Cookie>& cookies) {
    checkCookies(cookies);
    m_setCookies = cookies;
    m_setCookieState = kChanged;
}

void ResponseHeader::removeSetCookies() {
    m_setCookies.clear();
    m_setCookieState = kRemove;
}

void ResponseHeader::setSetCookies2(const Array<Cookie>& cookies) {
    checkCookies(cookies);
    m_setCookies2 = cookies;
    m_setCookie2State = kChanged;
}

void ResponseHeader::removeSetCookies2() {
    m_setCookies2.clear();
    m_setCookie2State = kRemove;
}

void ResponseHeader::setETag(const String& etag) {
    checkText(etag);
    m_etag = etag;
    m_etagState = kChanged;
}

void ResponseHeader::removeETag() {
    m_etag.clear();
    m_etagState = kRemove;
}

void ResponseHeader::writeCookies(int& state, const Array<Cookie>& cookies, const char* lower, const char* name) {
    if (state == kChanged) {
        removeAttribute(String(lower));
        for (const Cookie& c : cookies) setAttribute(String(name), c.toString());
        state = kPresent;
    } else if (state == kRemove) {
        removeAttribute(String(lower));
        state = kAbsent;
    }
}

String ResponseHeader::toString() {
    if (m_statusCodeState == kChanged) {
        uint32_t lineEnd = m_raw.find('\n');
        if (lineEnd == String::npos) lineEnd = m_raw.length();
        const uint32_t space = m_raw.find(' ');
        if (space == String::npos || space >= lineEnd) {
            logBadHeader(kCategory, "extractResponseCode");
            P2P_THROW(EBadHeader);
        }
        uint32_t from = space;
        while (from < lineEnd && m_raw[from] == ' ') ++from;
        // The code runs to the next space, or to the end of the line.
        uint32_t to = from;
        while (to < lineEnd && m_raw[to] != ' ' && m_raw[to] != '\r') ++to;
        m_raw = m_raw.slice(0, from) + String::fromInt(m_statusCode) + m_raw.mid(to);
        m_statusCodeState = kPresent;
    }
    writeCookies(m_setCookieState, m_setCookies, "set-cookie", "Set-Cookie");
    writeCookies(m_setCookie2State, m_setCookies2, "set-cookie2", "Set-Cookie2");
    if (m_etagState == kChanged) {
        replaceAttribute(String("etag"), String("ETag"), String("\"") + m_etag + "\"");
        m_etagState = kPresent;
    } else if (m_etagState == kRemove) {
        removeAttribute(String("etag"));
        m_etagState = kAbsent;
    }
    return Header::toString();
}

}  // namespace p2ptoolkit::http
