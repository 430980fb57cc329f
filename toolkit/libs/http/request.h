// RequestHeader: the header of an HTTP request, with the request line's
// method and URI and the request cookies.
#pragma once

#include "toolkit/libs/base/array.h"
#include "toolkit/libs/base/string.h"
#include "toolkit/libs/http/header.h"

namespace p2ptoolkit::http {

struct RequestCookie {
    String name;
    String value;
};

class RequestHeader : public Header {
public:
    RequestHeader();
    ~RequestHeader() override;
    RequestHeader(const RequestHeader&) = default;
    RequestHeader& operator=(const RequestHeader&) = default;

    // Writes a changed method, URI and cookies into the request line and the
    // "Cookie" line, then the attributes (Header::toString). A request line
    // without the spaces that this needs raises EBadHeader.
    String toString() override;
    void reset() override;

    // The request line's method and URI, read from the raw text on first use.
    const String& method();
    const String& uri();
    int methodState() const noexcept { return m_methodState; }
    int uriState() const noexcept { return m_uriState; }
    // To be written by toString. A blank, CR or LF is refused with EBadHeader.
    void setMethod(const String& method);
    void setUri(const String& uri);

    // The cookies to write, as "name=value" joined by "; ", in order.
    const Array<RequestCookie>& cookies() const noexcept { return m_cookies; }
    int cookieState() const noexcept { return m_cookieState; }
    // CR or LF in a name or value is refused with EBadHeader.
    void setCookies(const Array<RequestCookie>& cookies);
    void removeCookies();

private:
    // The request line: its end (the "\n" or the end of the raw text), the
    // first space in it, the start of the URI after the run of spaces, and
    // the space after the URI; npos for what is missing.
    void requestLine(uint32_t& lineEnd, uint32_t& firstSpace, uint32_t& uriStart, uint32_t& uriEnd) const;

    int m_uriState;
    String m_uri;
    int m_methodState;
    String m_method;
    int m_cookieState;
    Array<RequestCookie> m_cookies;
};

}  // namespace p2ptoolkit::http
