// ResponseHeader: the header of an HTTP response, with the status code, the
// Set-Cookie and Set-Cookie2 records and the ETag. Cookie is one Set-Cookie
// record.
#pragma once

#include "toolkit/libs/base/array.h"
#include "toolkit/libs/base/dict.h"
#include "toolkit/libs/base/mutex.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/http/header.h"

namespace p2ptoolkit::http {

class Cookie {
public:
    // "name=value", then "; domain=", "; path=", "; expires=" (quoted), the
    // further attributes in dictionary order ("; name=" quoted, or the name
    // alone when its value is empty), "; secure" and "; max-age=", each only
    // when set.
    String toString() const;

    Dict<String, String, NoMutex> attributes;
    String name;
    String value;
    String path;
    String domain;
    String expires;
    String maxAge;
    bool secure = false;
};

class ResponseHeader : public Header {
public:
    ResponseHeader();
    ~ResponseHeader() override;
    ResponseHeader(const ResponseHeader&) = default;
    ResponseHeader& operator=(const ResponseHeader&) = default;

    // Writes a changed status code into the status line, the cookie records
    // as one "Set-Cookie" (or "Set-Cookie2") line each in order, and the
    // ETag in double quotes, then the attributes (Header::toString). A status
    // line without a space raises EBadHeader.
    String toString() override;
    void reset() override;

    // The status line's code, read on first use; 0 when there is none.
    int statusCode();
    int statusCodeState() const noexcept { return m_statusCodeState; }
    void setStatusCode(int code) noexcept;

    const Array<Cookie>& setCookies() const noexcept { return m_setCookies; }
    const Array<Cookie>& setCookies2() const noexcept { return m_setCookies2; }
    int setCookieState() const noexcept { return m_setCookieState; }
    int setCookie2State() const noexcept { return m_setCookie2State; }
    // A record whose text holds CR or LF is refused with EBadHeader.
    void setSetCookies(const Array<Cookie>& cookies);
    void removeSetCookies();
    void setSetCookies2(const Array<Cookie>& cookies);
    void removeSetCookies2();

    const String& etag() const noexcept { return m_etag; }
    int etagState() const noexcept { return m_etagState; }
    void setETag(const String& etag);
    void removeETag();

private:
    void writeCookies(int& state, const Array<Cookie>& cookies, const char* lower, const char* name);

    int m_statusCodeState;
    int m_statusCode;
    int m_setCookieState;
    Array<Cookie> m_setCookies;
    int m_setCookie2State;
    Array<Cookie> m_setCookies2;
    int m_etagState;
    String m_etag;
};

}  // namespace p2ptoolkit::http
