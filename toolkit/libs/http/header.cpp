#include "toolkit/libs/http/header.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "toolkit/libs/base/ascii.h"
#include "toolkit/libs/base/log.h"
#include "toolkit/libs/base/statics.h"
#include "toolkit/libs/base/stringaddition.h"

namespace p2ptoolkit::http {

namespace {

const char* const kCategory = "http.Header";

constexpr const char* kCanonicalNames[HeaderNames::kCount] = {
    "Accept-Charset",
    "Accept-Encoding",
    "Accept-Language",
    "Accept-Ranges",
    "Access-Control-Request-Method",
    "",
    "Authorization",
    "Cache-Control",
    "Connection",
    "Content-Disposition",
    "Content-Encoding",
    "Content-Location",
    "Content-Type",
    "Date",
    "Destination",
    "Expires",
    "Host",
    "If-Modified-Since",
    "If-None-Match",
    "Last-Modified",
    "Location",
    "Max-Forwards",
    "Pragma",
    "Proxy-Authorization",
    "Proxy-Connection",
    "Referer",
    "Refresh",
    "Server",
    "SOAPAction",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "User-Agent",
    "Via",
    "X-Forwarded-Server",
    "X-Forwarded-Host",
    "X-Forwarded-For",
    "X-Forwarded-Proto",
    "X-Korvel-ConnId",
    "X-Korvel-Gateway",
    "X-Korvel-Hostname",
    "X-Korvel-JSParse",
    "X-Korvel-Orgname",
    "X-Korvel-Protocol",
    "X-Korvel-PreserveHost",
    "X-Korvel-PreserveWWWAuthenticate",
    "X-Korvel-Ticket",
    "X-Korvel-ticket64",
    "X-Korvel-SmbServer",
    "X-Korvel-Syncml",
    "X-Korvel-Service",
    "X-Korvel-Rewrite",
    "X-MicrosoftAjax",
    "Uncompressed-Content-Length",
    "SSL_CLIENT_S_DN_CN",
    "SSL_CLIENT_VERIFY",
    "Proxy-Authenticate",
    "WWW-Authenticate",
    "Content-Length",
    "Cookie",
    "ETag",
    "Set-Cookie",
    "Set-Cookie2",
};

}  // namespace

// ---- HeaderNames ----

HeaderNames::HeaderNames() {
    for (int k = 0; k < kCount; ++k) {
        m_entries[k].name = String(kCanonicalNames[k]);
        m_entries[k].lower = m_entries[k].name.toLower();
    }
}

const HeaderNames& HeaderNames::instance() {
    static const HeaderNames names;
    return names;
}

namespace {
// Builds the table at its place in the toolkit's static order.
struct HeaderNamesAtStart {
    HeaderNamesAtStart() { HeaderNames::instance(); }
};
const HeaderNamesAtStart P2P_STATIC_AT(httpHeaderNames) g_headerNamesAtStart;
}  // namespace

int HeaderNames::indexOf(const String& name) const {
    if (name.isEmpty()) return -1;
    for (int k = 0; k < kCount; ++k)
        if (name.equalsIgnoreCase(m_entries[k].lower.data(), m_entries[k].lower.length())) return k;
    return -1;
}

// ---- Header ----

Header::Header() : m_contentLengthState(kNotLooked), m_contentLength(0), m_crlf(true) {}

Header::~Header() = default;

void Header::reset() {
    m_raw.clear();
    for (Entry& e : m_general) e.state = kNotLooked;
    for (MultiEntry& e : m_multi) e.state = kNotLooked;
    m_contentLengthState = kNotLooked;
}

bool Header::extract(String& buffer, uint32_t start) {
    const char* p = buffer.data();
    const uint32_t n = buffer.length();
    uint32_t end = 0;
    bool crlf = true;
    // Every end holds a "\n": "\r\n\r\n" at i has one at i + 1, "\n\n" at i.
    // Of two ends the earlier wins; at one position "\r\n\r\n" comes first.
    for (uint32_t j = start; j < n && end == 0; ++j) {
        const void* hit = std::memchr(p + j, '\n', n - j);
        if (!hit) break;
        j = static_cast<uint32_t>(static_cast<const char*>(hit) - p);
        if (j >= start + 1 && j + 3 <= n && p[j - 1] == '\r' && p[j + 1] == '\r' && p[j + 2] == '\n') {
            end = j + 3;
            crlf = true;
        } else if (j + 2 <= n && p[j + 1] == '\n') {
            end = j + 2;
            crlf = false;
        }
    }
    if (end == 0) return false;
    reset();
    m_crlf = crlf;
    m_raw = buffer.slice(0, end);
    buffer = buffer.mid(end);
    return true;
}

void Header::logBadHeader(const char* category, const char* method) const noexcept {
    try {
        log(kLogTrace, String(category), String(method), String("bad header: ") + logEscape(m_raw));
    } catch (...) {
        // Logging never stands in the way of the exception.
    }
}

bool Header::findLine(const String& lowerName, uint32_t from, uint32_t& lineStart, uint32_t& valueStart,
                      uint32_t& lineEndAt, const char* method) const {
    const uint32_t n = m_raw.length();
    const uint32_t len = lowerName.length();
    if (len == 0) return false;
    uint32_t p = from;
    while (p < n) {
        const uint32_t m = m_raw.findIgnoreCase(lowerName.data(), len, p, n);
        if (m == String::npos) return false;
        if (m != 0 && m_raw[m - 1] != '\n') {
            p = m + len;
            continue;
        }
        uint32_t e = m + len;
        while (e < n && isBlank(m_raw[e])) ++e;
        if (e >= n || m_raw[e] != ':') {
            p = e;
            continue;
        }
        const uint32_t nl = m_raw.find('\n', e + 1);
        if (nl == String::npos) {
            logBadHeader(kCategory, method);
            P2P_THROW(EBadHeader);
        }
        lineStart = m;
        valueStart = e + 1;
        lineEndAt = nl;
        return true;
    }
    return false;
}

void Header::getAttribute(String& value, const String& lowerName, uint32_t& position) const {
    value.clear();
    if (position == npos) return;
    uint32_t lineStart = 0;
    uint32_t valueStart = 0;
    uint32_t nl = 0;
    if (!findLine(lowerName, position, lineStart, valueStart, nl, "getAttribute")) {
        position = npos;
        return;
    }
    value = m_raw.slice(valueStart, nl - valueStart).trim();
    position = nl + 1;
}

void Header::parseContentLength() {
    static const String name("content-length");
    String v;
    uint32_t position = 0;
    getAttribute(v, name, position);
    m_contentLength = 0;
    if (v.isEmpty()) {
        m_contentLengthState = kAbsent;
        return;
    }
    if (v[0] < '0' || v[0] > '9') {
        m_contentLengthState = kRemove;
        return;
    }
    uint64_t length = 0;
    for (uint32_t k = 0; k < v.length() && v[k] >= '0' && v[k] <= '9'; ++k) {
        const uint64_t digit = static_cast<uint64_t>(v[k] - '0');
        if (length > (uint64_t(std::numeric_limits<int64_t>::max()) - digit) / 10) {
            m_contentLengthState = kRemove;  // does not fit: invalid
            return;
        }
        length = length * 10 + digit;
    }
    m_contentLength = static_cast<int64_t>(length);
    m_contentLengthState = kPresent;
}

void Header::checkText(const String& text) {
    if (text.find('\r') != String::npos || text.find('\n') != String::npos) P2P_THROW(EBadHeader);
}

void Header::dropLastLineEnd() {
    const uint32_t n = lineEndLength();
    const uint32_t len = m_raw.length();
    if (len >= n && std::memcmp(m_raw.data() + len - n, lineEnd(), n) == 0) m_raw = m_raw.slice(0, len - n);
}

void Header::setAttribute(const String& name, const String& value) {
    checkText(name);
    checkText(value);
    dropLastLineEnd();
    String end(lineEnd());
    m_raw = m_raw + name + ": " + value + end + end;
}

void Header::removeAttribute(const String& lowerName) {
    uint32_t from = 0;
    uint32_t lineStart = 0;
    uint32_t valueStart = 0;
    uint32_t nl = 0;
    while (findLine(lowerName, from, lineStart, valueStart, nl, "removeAttribute")) {
        m_raw = m_raw.slice(0, lineStart) + m_raw.mid(nl + 1);
        from = lineStart;
    }
}

void Header::replaceAttribute(const String& lowerName, const String& name, const String& value) {
    checkText(name);
    checkText(value);
    removeAttribute(lowerName);
    setAttribute(name, value);
}

void Header::setAttributeValues(const String& lowerName, const String& name, const Strings& values) {
    checkText(name);
    for (const String& v : values) checkText(v);
    removeAttribute(lowerName);
    dropLastLineEnd();
    String end(lineEnd());
    String text = m_raw;
    for (const String& v : values) text += name + ": " + v + end;
    text += end;
    m_raw = text;
}

const String& Header::value(int index) {
    Entry& e = m_general[index];
    if (e.state == kNotLooked) {
        uint32_t position = 0;
        getAttribute(e.value, HeaderNames::instance()[index].lower, position);
        e.state = position == npos ? kAbsent : kPresent;
    }
    return e.value;
}

void Header::setValue(int index, const String& value) {
    checkText(value);
    m_general[index].value = value;
    m_general[index].state = kChanged;
}

void Header::removeValue(int index) {
    m_general[index].value.clear();
    m_general[index].state = kRemove;
}

const Strings& Header::values(int index) {
    MultiEntry& e = m_multi[index - HeaderNames::kGeneralCount];
    if (e.state == kNotLooked) {
        e.values.clear();
        const String& lower = HeaderNames::instance()[index].lower;
        uint32_t position = 0;
        String v;
        for (;;) {
            getAttribute(v, lower, position);
            if (position == npos) break;
            e.values.append(v);
        }
        e.state = e.values.isEmpty() ? kAbsent : kPresent;
    }
    return e.values;
}

void Header::setValues(int index, const Strings& values) {
    for (const String& v : values) checkText(v);
    MultiEntry& e = m_multi[index - HeaderNames::kGeneralCount];
    e.values = values;
    e.state = kChanged;
}

void Header::removeValues(int index) {
    MultiEntry& e = m_multi[index - HeaderNames::kGeneralCount];
    e.values.clear();
    e.state = kRemove;
}

void Header::setContentLength(int64_t length) noexcept {
    m_contentLength = length;
    m_contentLengthState = kChanged;
}

void Header::removeContentLength() noexcept {
    m_contentLength = 0;
    m_contentLengthState = kRemove;
}

String Header::toString() {
    const HeaderNames& names = HeaderNames::instance();
    for (int k = 0; k < HeaderNames::kGeneralCount; ++k) {
        Entry& e = m_general[k];
        if (e.state == kChanged) {
            replaceAttribute(names[k].lower, names[k].name, e.value);
            e.state = kPresent;
        } else if (e.state == kRemove) {
            removeAttribute(names[k].lower);
            e.state = kAbsent;
        }
    }
    for (int k = 0; k < 2; ++k) {
        MultiEntry& e = m_multi[k];
        const HeaderNames::Entry& name = names[HeaderNames::kGeneralCount + k];
        if (e.state == kChanged) {
            setAttributeValues(name.lower, name.name, e.values);
            e.state = kPresent;
        } else if (e.state == kRemove) {
            removeAttribute(name.lower);
            e.state = kAbsent;
        }
    }
    const HeaderNames::Entry& length = names[HeaderNames::kContentLength];
    if (m_contentLengthState == kChanged) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, m_contentLength);
        replaceAttribute(length.lower, length.name, String::copy(digits, static_cast<uint32_t>(r.ptr - digits)));
        m_contentLengthState = kPresent;
    } else if (m_contentLengthState == kRemove) {
        removeAttribute(length.lower);
        m_contentLengthState = kAbsent;
    }
    return m_raw;
}

}  // namespace p2ptoolkit::http
